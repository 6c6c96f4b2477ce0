#pragma once

#include <QString>
#include <QStringList>

class FakeChatModel;
class FakeFileRoutes;

// A group conversation holding every kind of message, for scrolling long
// lists and looking at rows: texts (some mentioning everybody, some replies
// quoting the message before), pictures and videos with thumbnails, files,
// voice notes, music, places, contact cards, notes, chat records, call
// records, notices and recalled messages, from several senders in runs of a
// few messages with a longer pause now and then. Every picture and file the
// messages name is served by `files`.
class FakeMixedConversation
{
public:
    // The conversation `conversationInfoId` of `memberUserIds` (each with a
    // record "c_<info id>_<member>", the first member its leader) with
    // `count` messages: message i (1 to count) is messageId(info id, i), sent
    // at messageTime(i), the newest last.
    static void add(FakeChatModel &model, FakeFileRoutes &files, const QString &conversationInfoId,
                    const QStringList &memberUserIds, int count);
    static QString messageId(const QString &conversationInfoId, int index);
    // The distinct kinds of content, in the order the messages cycle through them.
    static QStringList kinds();
};

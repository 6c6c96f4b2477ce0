#pragma once

#include <QStringList>

class StorageService;

// The emoji the user picked last on the chat screen, most recent first, kept
// in the preferences so that they survive a restart. A pick already in the
// list moves to its front; the oldest beyond kMaxRecents fall off.
class ChatPageEmojiRecents
{
public:
    static constexpr qsizetype kMaxRecents = 28;
    static constexpr auto kEntry = "chat_emoji_recents";

    explicit ChatPageEmojiRecents(StorageService &storage);

    QStringList recents() const;
    // Nothing for an empty text. A failing store keeps the previous list (the
    // failure is logged).
    void add(const QString &emoji);

private:
    StorageService &m_storage;
};

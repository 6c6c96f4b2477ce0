#pragma once

#include "core/models/conversation_model.h"
#include "core/models/message_content.h"
#include "core/models/message_model.h"

#include <QList>
#include <QString>

#include <optional>

// What the chat store's sends and forwards share: the temporary ids their
// local echoes go by, the content as it leaves the client, and the lookup of
// a message in a conversation's list.

// "temp_" + epoch milliseconds + "_" + the microsecond part (0 to 999) of a
// second reading of the clock; never the same twice in one process.
QString nextTempMessageId();

// A message of this client that the server has not confirmed yet, as the
// store holds it: `userId`'s, made now (UTC), with `content` as given (its
// local-only keys included) and `status` ("sending", "uploading").
MessageModel localMessage(const QString &tempId, const QString &conversationId, const QString &userId,
                          const QJsonObject &content, const QString &status);

// The content as it goes to the server: without the local-only keys ("path",
// "bytes"); the local message keeps the full map.
using MessageContent::prepareServerContent;

// The position of the message `objectId` in `messages`; -1 when it is not there.
qsizetype indexOfMessage(const QList<MessageModel> &messages, const QString &objectId);
// The message `objectId` of `messages`; none when it is not there.
std::optional<MessageModel> findHeldMessage(const QList<MessageModel> &messages, const QString &objectId);

// A group that was dismissed, or that the user left, takes no new messages,
// neither sent nor received.
bool isClosedToNewMessages(const ConversationModel &conversation);

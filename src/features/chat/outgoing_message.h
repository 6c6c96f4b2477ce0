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

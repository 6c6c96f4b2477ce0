#pragma once

#include <QString>

// Keys under which the chat stores find one-to-one and file-transfer
// conversations. Ids are ordered code unit by code unit (QString's own order),
// so both members of a conversation compute the same texts.

// The shared record of a one-to-one conversation: "sc_<lower>_<higher>".
QString getSingleConversationInfoId(const QString &userId, const QString &otherId);

// The current user's own view of a one-to-one conversation: the shared id plus
// "_1" when `userId` sorts first (or the ids are equal), "_0" otherwise.
QString getSingleConversationId(const QString &userId, const QString &otherId);

// The user's file-transfer conversation with their own devices: "file_<userId>".
QString getFileConversationId(const QString &userId);

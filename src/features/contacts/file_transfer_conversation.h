#pragma once

#include "core/models/conversation_model.h"

#include <QString>

// The user's conversation with their own devices ("文件传输助手"), as the
// client makes it before the server has sent it: nothing of it goes to the
// server, which makes its own record on the first message.
namespace FileTransferConversation {
// "文件传输助手".
QString name();

// The local record of `userId`'s file-transfer conversation: id and info id
// "file_<userId>", type "file", created and updated now, the user its only
// member, every switch off (the user's own messages need no nickname), QR
// joining allowed as on every info, no leader and no admins.
ConversationModel build(const QString &userId);
} // namespace FileTransferConversation

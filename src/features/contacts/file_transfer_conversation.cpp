/*
 * Builds a full conversation record from a user id and the clock, without asking a server. The
 * outer record and the info inside it get the same id, times and name, so the two levels agree
 * from the start.
 */
#include "features/contacts/file_transfer_conversation.h"

#include "core/utils/clock.h"
#include "core/utils/conversation_ids.h"

using namespace Qt::StringLiterals;

QString FileTransferConversation::name()
{
    return u"文件传输助手"_s;
}

ConversationModel FileTransferConversation::build(const QString &userId)
{
    const QString id = getFileConversationId(userId);
    // Read once and used for all four time fields. Separate calls to now() could leave the created
    // and updated times, or the record and its info, a moment apart.
    const IsoDateTime created = IsoDateTime::fromDateTime(now());

    ConversationInfo info;
    info.objectId = id;
    info.createdAt = created;
    info.updatedAt = created;
    info.userId = userId;
    info.name = name();
    info.status = QString();
    info.type = u"file"_s;
    info.members = {userId};
    info.isCustomAvatar = false;
    info.allowQrCodeJoin = true;
    info.needAdminApproval = false;
    info.onlyAdminCanRename = false;
    info.leader = QString();
    info.admins = {};

    ConversationModel conversation;
    conversation.objectId = id;
    conversation.createdAt = created;
    conversation.updatedAt = created;
    conversation.type = u"file"_s;
    conversation.userId = userId;
    conversation.status = u"normal"_s;
    conversation.isTop = false;
    conversation.isMute = false;
    conversation.isShowNickname = false;
    conversation.saveToContact = false;
    conversation.unreadCount = 0;
    conversation.name = name();
    conversation.info = info;
    return conversation;
}

/*
 * Pure functions that turn a contact record and a few ids into what a user's card shows: the
 * record to use, its text lines, extra rows and button. They hold no state and reach no store, so
 * a caller passes in the current values and asks again when those change. A text line with nothing
 * to show comes back as an empty string. The last function builds a conversation record from its
 * arguments alone.
 */
#include "features/contacts/contact_detail_rules.h"

#include "core/utils/conversation_ids.h"

using namespace Qt::StringLiterals;

// Presence alone decides, with no look at update times: a stored contact wins even over a newer
// refreshed one.
std::optional<ContactModel> ContactDetailRules::shownContact(const std::optional<ContactModel> &stored,
                                                             const std::optional<ContactModel> &refreshed,
                                                             const std::optional<ContactModel> &argument)
{
    if (stored) return stored;
    if (refreshed) return refreshed;
    return argument;
}

QString ContactDetailRules::displayName(const ContactModel &contact)
{
    return contact.remarkName.isEmpty() ? contact.user.nickname : contact.remarkName;
}

bool ContactDetailRules::isOwnCard(const ContactModel &contact, const QString &currentUserId)
{
    // Without the emptiness test, a record with an empty id would match the empty id of a
    // signed-out user.
    return !currentUserId.isEmpty() && contact.user.objectId == currentUserId;
}

ContactDetailRules::GenderIcon ContactDetailRules::genderIcon(const ContactModel &contact)
{
    if (contact.user.gender == 0) return GenderIcon::male;
    if (contact.user.gender == 1) return GenderIcon::female;
    return GenderIcon::none;
}

QString ContactDetailRules::nicknameLine(const ContactModel &contact)
{
    // With no remark name, displayName() already gives the nickname, so this line would show it
    // twice.
    return contact.remarkName.isEmpty() ? QString() : u"昵称："_s + contact.user.nickname;
}

QString ContactDetailRules::phoneLine(const ContactModel &contact)
{
    return contact.user.phone.value_or(QString());
}

QString ContactDetailRules::regionLine(const ContactModel &contact)
{
    const QString region = contact.user.region.value_or(QString());
    return region.isEmpty() ? QString() : u"地区："_s + region;
}

QString ContactDetailRules::signatureLine(const ContactModel &contact)
{
    const QString signature = contact.user.signature.value_or(QString());
    return signature.isEmpty() ? QString() : u"签名："_s + signature;
}

QList<ContactDetailRules::MoreRow> ContactDetailRules::moreRows(const ContactModel &contact)
{
    QList<MoreRow> rows;
    // An unset list and an empty one both give no row, and the set test must come first because
    // the list is then dereferenced. Numbers 123 and 456 become "123, 456".
    if (contact.phones && !contact.phones->isEmpty()) rows.append({u"电话"_s, contact.phones->join(u", "_s), {}});
    if (contact.tags && !contact.tags->isEmpty()) rows.append({u"标签"_s, QString(), *contact.tags});
    if (!contact.memo.isEmpty()) rows.append({u"备忘"_s, contact.memo, {}});
    return rows;
}

ContactDetailRules::BottomButton ContactDetailRules::bottomButton(bool ownCard, bool isFriend)
{
    // Ownership is settled first, so isFriend has no effect on the own card.
    if (ownCard) return BottomButton::none;
    return isFriend ? BottomButton::sendMessage : BottomButton::addFriend;
}

bool ContactDetailRules::shouldLoadLatestUser(const QString &userId, const QString &currentUserId)
{
    // With nobody signed in, user "u1" still loads, since it differs from the empty id.
    return !userId.isEmpty() && userId != currentUserId;
}

ConversationModel ContactDetailRules::localSingleConversation(const QString &ownId, const UserModel &peer,
                                                              const IsoDateTime &stamp)
{
    // This record is copied into the conversation below, so it must be complete before that
    // assignment. Both carry the same stamp, type and owner.
    ConversationInfo info;
    info.objectId = getSingleConversationInfoId(ownId, peer.objectId);
    info.createdAt = stamp;
    info.updatedAt = stamp;
    info.userId = ownId;
    info.leader = QString();
    info.status = QString();
    info.type = u"single"_s;
    info.members = {peer.objectId, ownId};
    info.isCustomAvatar = false;
    info.allowQrCodeJoin = true;
    info.needAdminApproval = false;
    info.onlyAdminCanRename = false;
    info.admins = {};

    ConversationModel conversation;
    conversation.objectId = getSingleConversationId(ownId, peer.objectId);
    conversation.createdAt = stamp;
    conversation.updatedAt = stamp;
    conversation.type = u"single"_s;
    conversation.userId = ownId;
    conversation.status = u"normal"_s;
    conversation.isTop = false;
    conversation.isMute = false;
    conversation.isShowNickname = false;
    conversation.saveToContact = false;
    conversation.unreadCount = 0;
    conversation.name = QString();
    conversation.info = info;
    conversation.toUser = peer;
    return conversation;
}

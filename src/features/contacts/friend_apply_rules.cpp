/*
 * Works out what a friend request shows, as functions that keep no state. isOutgoing settles which
 * side the signed-in user is on; the counterpart, the status kind and the status text build on it
 * and so agree with each other. The snack texts depend only on the answer given and, for a thrown
 * error, its message.
 */
#include "features/contacts/friend_apply_rules.h"

using namespace Qt::StringLiterals;

bool FriendApplyRules::isOutgoing(const ContactRequestModel &request, const QString &currentUserId)
{
    // Without the empty check, a request lacking a userId would equal an empty signed-in id and
    // count as outgoing.
    return !currentUserId.isEmpty() && request.userId == currentUserId;
}

UserModel FriendApplyRules::counterpartUser(const ContactRequestModel &request, const QString &currentUserId)
{
    const std::optional<UserModel> &user = isOutgoing(request, currentUserId) ? request.toUser : request.user;
    return user.value_or(UserModel());
}

ContactModel FriendApplyRules::counterpartContact(const ContactRequestModel &request, const QString &currentUserId,
                                                  const std::optional<ContactModel> &storedSender)
{
    // The stored contact describes the sender, so it is passed over for an outgoing request, where
    // the sender is the signed-in user.
    if (!isOutgoing(request, currentUserId) && storedSender) return *storedSender;
    ContactModel contact = standAloneContact(counterpartUser(request, currentUserId));
    // These assignments replace whatever standAloneContact set, so the objectId of this record is
    // a request's id and not a contact's.
    contact.objectId = request.objectId;
    contact.createdAt = request.createdAt;
    contact.updatedAt = request.updatedAt;
    return contact;
}

QString FriendApplyRules::displayName(const ContactModel &contact)
{
    return contact.remarkName.isEmpty() ? contact.user.nickname : contact.remarkName;
}

QString FriendApplyRules::lastMessage(const ContactRequestModel &request)
{
    // constLast needs a non-empty list, so this test has to come first.
    if (request.messages.isEmpty()) return {};
    return request.messages.constLast().value("message"_L1).toString();
}

bool FriendApplyRules::hasMoreMessages(const ContactRequestModel &request)
{
    return request.messages.size() >= 2;
}

FriendApplyRules::StatusKind FriendApplyRules::statusKind(const ContactRequestModel &request,
                                                          const QString &currentUserId)
{
    // Both conditions must hold for the buttons, as && binds tighter than ?:. A pending request
    // from someone else gets them; a pending one the user sent, or an accepted one, gets text.
    return request.status == "pending"_L1 && !isOutgoing(request, currentUserId) ? StatusKind::buttons
                                                                                 : StatusKind::text;
}

QString FriendApplyRules::statusText(const ContactRequestModel &request, const QString &currentUserId)
{
    if (request.status == "pending"_L1) return isOutgoing(request, currentUserId) ? u"已发送请求"_s : QString();
    if (request.status == "accepted"_L1) return u"已接受"_s;
    if (request.status == "rejected"_L1) return u"已拒绝"_s;
    if (request.status == "normal"_L1) return u"已添加"_s;
    // A status outside the four above is shown as it came.
    return request.status;
}

QList<FriendApplyRules::MessageEntry> FriendApplyRules::messageEntries(const ContactRequestModel &request,
                                                                       const QString &currentUserId)
{
    QList<MessageEntry> entries;
    entries.reserve(request.messages.size());
    for (const QJsonObject &line : request.messages) {
        // A line without a userId reads as an empty string, so the empty check keeps it from being
        // labelled as the user's own when nobody is signed in.
        const bool own = !currentUserId.isEmpty() && line.value("userId"_L1).toString() == currentUserId;
        entries.append({own ? u"我: "_s : u"TA: "_s, own, line.value("message"_L1).toString()});
    }
    return entries;
}

QString FriendApplyRules::successText(bool accept)
{
    return accept ? u"已接受好友申请"_s : u"已拒绝好友申请"_s;
}

QString FriendApplyRules::failureText(bool accept)
{
    return accept ? u"接受好友申请失败，请重试"_s : u"拒绝好友申请失败，请重试"_s;
}

QString FriendApplyRules::errorText(bool accept, const QString &error)
{
    return (accept ? u"接受好友申请失败："_s : u"拒绝好友申请失败："_s) + error;
}

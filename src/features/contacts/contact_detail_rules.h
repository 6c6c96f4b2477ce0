#pragma once

#include "core/models/contact_model.h"
#include "core/models/conversation_model.h"
#include "core/models/iso_date_time.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The rules of a contact's card, worked out again at every drawing from the
// contact store, the signed-in user and what the page was opened with.
namespace ContactDetailRules {

enum class GenderIcon { none, male, female };
enum class BottomButton { none, sendMessage, addFriend };

// One row of the "更多资料" block.
struct MoreRow
{
    QString label;
    // The value, for "电话" and "备忘".
    QString value;
    // The chips, for "标签".
    QStringList tags;

    bool operator==(const MoreRow &) const = default;
};

// The stored contact when the user is one, else the record refreshed from
// the server, else the one the page was opened with.
std::optional<ContactModel> shownContact(const std::optional<ContactModel> &stored,
                                         const std::optional<ContactModel> &refreshed,
                                         const std::optional<ContactModel> &argument);
// The remark name, else the nickname.
QString displayName(const ContactModel &contact);
// The signed-in user's own card; never with nobody signed in.
bool isOwnCard(const ContactModel &contact, const QString &currentUserId);
// Gender 0 is male, 1 female; any other value or none shows no sign.
GenderIcon genderIcon(const ContactModel &contact);
// "昵称：" and the nickname, beside a remark name only; else empty.
QString nicknameLine(const ContactModel &contact);
// The account's phone; an empty line when the user has none.
QString phoneLine(const ContactModel &contact);
// "地区：…" / "签名：…" when the user has one; else empty.
QString regionLine(const ContactModel &contact);
QString signatureLine(const ContactModel &contact);
// "电话" (the saved numbers joined with ", "), "标签" and "备忘", each only
// with something to show, in that order.
QList<MoreRow> moreRows(const ContactModel &contact);
BottomButton bottomButton(bool ownCard, bool isFriend);
// The refresh of the user runs for anyone but the signed-in user.
bool shouldLoadLatestUser(const QString &userId, const QString &currentUserId);

// The one-to-one conversation of `ownId` with `peer` as the client makes it
// before the server knows it: ids from the two user ids (own first), created
// at `stamp`, members the peer then the signed-in user.
ConversationModel localSingleConversation(const QString &ownId, const UserModel &peer, const IsoDateTime &stamp);

} // namespace ContactDetailRules

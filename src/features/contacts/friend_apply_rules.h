#pragma once

#include "core/models/contact_model.h"
#include "core/models/contact_request_model.h"
#include "core/models/user_model.h"

#include <QList>
#include <QString>

#include <optional>

// The rules of one friend-request row: who the other side is, what the row
// says and what it offers. Worked out again at every drawing, so a request
// the store updates, or a contact it learns, shows at once.
namespace FriendApplyRules {

// What the status line of a row holds.
enum class StatusKind {
    text,    // a text (statusText)
    buttons, // "拒绝" and "接受": an incoming request still pending
};

// One entry of the all-messages dialog.
struct MessageEntry
{
    // "我: " for the signed-in user's lines, else "TA: ".
    QString label;
    bool own = false;
    QString message;

    bool operator==(const MessageEntry &) const = default;
};

// Outgoing when the signed-in user sent it; with nobody signed in (an empty
// id) every request is incoming.
bool isOutgoing(const ContactRequestModel &request, const QString &currentUserId);
// The receiver of an outgoing request, the sender of an incoming one; the
// placeholder user (empty id, nickname and avatar, offline) when the request
// came without that record.
UserModel counterpartUser(const ContactRequestModel &request, const QString &currentUserId);
// What a tap on the row opens: for an incoming request the contact stored for
// its sender when there is one (`storedSender`), otherwise a record made from
// the request: its id and times, the counterpart user and their avatar.
ContactModel counterpartContact(const ContactRequestModel &request, const QString &currentUserId,
                                const std::optional<ContactModel> &storedSender);
// The remark name, else the nickname of the contact's user.
QString displayName(const ContactModel &contact);
// The "message" of the last greeting; empty without any.
QString lastMessage(const ContactRequestModel &request);
// "更多" follows the message line from two greetings on.
bool hasMoreMessages(const ContactRequestModel &request);
StatusKind statusKind(const ContactRequestModel &request, const QString &currentUserId);
// The status line's text; empty for the buttons.
QString statusText(const ContactRequestModel &request, const QString &currentUserId);
// Every greeting in stored order, labelled by its writer.
QList<MessageEntry> messageEntries(const ContactRequestModel &request, const QString &currentUserId);

// Snack texts of an answer: `accept` or reject, and its outcome.
QString successText(bool accept);
QString failureText(bool accept);
// A call that threw: the prefix followed by the error's text.
QString errorText(bool accept, const QString &error);

} // namespace FriendApplyRules

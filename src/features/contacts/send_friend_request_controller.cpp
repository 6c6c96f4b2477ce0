/*
 * Collects the fields of a friend request, has its tags chosen on another page and sends
 * everything to the contact store. The argument supplies the contact that the display getters read
 * and that sendRequest needs; completion finds the providers and fills in the greeting. Choosing
 * tags and sending both run as coroutines holding a QPointer to the form, since either answer can
 * come after the form is gone.
 */
#include "features/contacts/send_friend_request_controller.h"

#include "core/navigation/custom_navigator.h"
#include "core/providers/app_providers.h"
#include "features/auth/auth_provider.h"
#include "features/contacts/contact_provider.h"
#include "features/contacts/tag_select_controller.h"
#include "shared/constants/theme_extensions.h"

using namespace Qt::StringLiterals;

SendFriendRequestController::SendFriendRequestController(QQuickItem *parent)
    : QQuickItem(parent)
{
}

SendFriendRequestController::~SendFriendRequestController() = default;

QString SendFriendRequestController::initialGreeting(const std::optional<UserModel> &currentUser)
{
    return u"我是"_s + (currentUser ? currentUser->nickname : QString());
}

void SendFriendRequestController::setArgument(const QVariant &argument)
{
    m_argumentValue = argument;
    // An argument of another type clears the contact: the display getters then return empty
    // strings, and send() sends nothing.
    m_contact = argument.canConvert<ContactModel>() ? std::optional(argument.value<ContactModel>()) : std::nullopt;
    emit argumentChanged();
}

QString SendFriendRequestController::displayName() const
{
    if (!m_contact) return {};
    // A remark "Boss" wins over the nickname "Neo"; with an empty remark the result is "Neo".
    return m_contact->remarkName.isEmpty() ? m_contact->user.nickname : m_contact->remarkName;
}

QString SendFriendRequestController::nickname() const
{
    return m_contact ? m_contact->user.nickname : QString();
}

QString SendFriendRequestController::avatar() const
{
    return m_contact ? m_contact->user.avatar : QString();
}

QString SendFriendRequestController::phone() const
{
    return m_contact ? m_contact->user.phone.value_or(QString()) : QString();
}

void SendFriendRequestController::setGreeting(const QString &greeting)
{
    if (greeting == m_greeting) return;
    m_greeting = greeting;
    emit greetingChanged();
}

void SendFriendRequestController::setRemarkName(const QString &remarkName)
{
    if (remarkName == m_remarkName) return;
    m_remarkName = remarkName;
    emit remarkNameChanged();
}

void SendFriendRequestController::setMemo(const QString &memo)
{
    if (memo == m_memo) return;
    m_memo = memo;
    emit memoChanged();
}

QString SendFriendRequestController::currentUserId() const
{
    return m_auth && m_auth->currentUser() ? m_auth->currentUser()->objectId : QString();
}

void SendFriendRequestController::removeTag(int index)
{
    // With three tags the valid indexes are 0 to 2; -1 or 3 changes nothing and emits no signal.
    if (index < 0 || index >= m_tags.size()) return;
    m_tags.removeAt(index);
    emit tagsChanged();
}

void SendFriendRequestController::addTags()
{
    forceActiveFocus();
    QCoro::connect(chooseTags(), this, [] {});
}

QCoro::Task<> SendFriendRequestController::chooseTags()
{
    const QPointer self(this);
    auto picker = TagSelectController::choose(m_tags);
    const std::optional<QStringList> chosen = co_await picker;
    // An empty list is still a choice and clears the tags; only a missing one keeps them.
    if (!self || !chosen) co_return;
    m_tags = *chosen;
    emit tagsChanged();
}

void SendFriendRequestController::send()
{
    QCoro::connect(sendRequest(), this, [] {});
}

QCoro::Task<> SendFriendRequestController::sendRequest()
{
    if (!m_contact || !m_contacts) co_return;
    const QPointer self(this);
    // Taken before the wait, so that a sign-out or a change of user in the meantime shows as a
    // different id afterwards.
    const QString sessionUserId = currentUserId();
    // Trimming applies to the values sent, not to the fields, which keep the text as typed if the
    // request fails. The tags go unaltered.
    auto apply = m_contacts->sendFriendApply(m_greeting.trimmed(), m_contact->user.objectId, m_remarkName.trimmed(),
                                             m_memo.trimmed(), m_tags);
    const bool sent = co_await apply;
    // A closed form, or one left over from the previous user, takes no answer.
    if (!self || !isShown() || currentUserId() != sessionUserId) co_return;
    if (!sent) {
        // Leaves without a pop, so the form stays open for another press.
        ThemeExtensions::instance().showErrorSnackBar(this, u"发送失败，请重试"_s);
        co_return;
    }
    // The form is the context of this message, so it is shown before the pop takes the page away.
    ThemeExtensions::instance().showSuccessSnackBar(this, u"好友请求已发送"_s);
    CustomNavigator::of().pop();
}

void SendFriendRequestController::componentComplete()
{
    QQuickItem::componentComplete();
    if (AppProviders *providers = AppProviders::of(this)) {
        m_auth = providers->auth();
        m_contacts = providers->contacts();
    }
    // Replaces any greeting set before completion, and runs once: a later change of user does not
    // rewrite what has been typed.
    setGreeting(initialGreeting(m_auth ? m_auth->currentUser() : std::nullopt));
}

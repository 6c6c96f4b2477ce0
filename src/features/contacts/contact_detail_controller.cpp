/*
 * Feeds the contact page from three sources: the contact it was opened with, the contact store,
 * and a user record fetched once in the background. The getters cache nothing; they work from the
 * sources anew on each call, and the single `changed` signal tells the page to read them again.
 * The load needs both an argument and the providers, so setArgument and componentComplete each try
 * to start it and m_loaded lets only one succeed. The button and tap handlers pass the contact on
 * to other pages through the navigator.
 */
#include "features/contacts/contact_detail_controller.h"

#include "core/navigation/custom_navigator.h"
#include "core/providers/app_providers.h"
#include "core/routes/app_routes.h"
#include "core/utils/clock.h"
#include "features/auth/auth_provider.h"
#include "features/chat/chat_provider.h"
#include "features/contacts/contact_detail_rules.h"
#include "features/contacts/contact_provider.h"

using namespace Qt::StringLiterals;

ContactDetailController::ContactDetailController(QQuickItem *parent)
    : QQuickItem(parent)
{
}

ContactDetailController::~ContactDetailController() = default;

void ContactDetailController::setArgument(const QVariant &argument)
{
    m_argumentValue = argument;
    // Anything that does not convert to a ContactModel counts as no argument, and the user id
    // becomes empty with it.
    m_argument = argument.canConvert<ContactModel>() ? std::optional(argument.value<ContactModel>()) : std::nullopt;
    const QString userId = m_argument ? m_argument->user.objectId : QString();
    // A refreshed record belongs to the user it was fetched for.
    if (userId != m_userId) m_refreshed.reset();
    m_userId = userId;
    emit argumentChanged();
    emit changed();
    // Before completion the providers are not set yet, so an argument that comes early leaves the
    // load to componentComplete.
    if (isComponentComplete() && !m_loaded) {
        m_loaded = true;
        QCoro::connect(loadLatestUser(), this, [] {});
    }
}

QString ContactDetailController::currentUserId() const
{
    return m_auth && m_auth->currentUser() ? m_auth->currentUser()->objectId : QString();
}

std::optional<ContactModel> ContactDetailController::shownContact() const
{
    // The store is asked on every call, so an edit made there shows as soon as `changed` is
    // emitted. The rules then choose among the stored, refreshed and original records.
    const std::optional<ContactModel> stored = m_contacts ? m_contacts->getContact(m_userId) : std::nullopt;
    return ContactDetailRules::shownContact(stored, m_refreshed, m_argument);
}

std::optional<ContactModel> ContactDetailController::storedOrArgument() const
{
    const std::optional<ContactModel> stored = m_contacts ? m_contacts->getContact(m_userId) : std::nullopt;
    // Unlike shownContact(), this leaves m_refreshed out: the settings page and the chat start
    // from the stored contact or, without one, from the argument.
    return stored ? stored : m_argument;
}

QString ContactDetailController::displayName() const
{
    const auto contact = shownContact();
    return contact ? ContactDetailRules::displayName(*contact) : QString();
}

QString ContactDetailController::nickname() const
{
    const auto contact = shownContact();
    return contact ? contact->user.nickname : QString();
}

QString ContactDetailController::avatar() const
{
    const auto contact = shownContact();
    return contact ? contact->user.avatar : QString();
}

QString ContactDetailController::genderIcon() const
{
    const auto contact = shownContact();
    if (!contact) return {};
    // The enum goes to the page as a word; no icon gives an empty string, the same as no contact.
    switch (ContactDetailRules::genderIcon(*contact)) {
    case ContactDetailRules::GenderIcon::male:
        return u"male"_s;
    case ContactDetailRules::GenderIcon::female:
        return u"female"_s;
    case ContactDetailRules::GenderIcon::none:
        break;
    }
    return {};
}

QString ContactDetailController::nicknameLine() const
{
    const auto contact = shownContact();
    return contact ? ContactDetailRules::nicknameLine(*contact) : QString();
}

QString ContactDetailController::phoneLine() const
{
    const auto contact = shownContact();
    return contact ? ContactDetailRules::phoneLine(*contact) : QString();
}

QString ContactDetailController::regionLine() const
{
    const auto contact = shownContact();
    return contact ? ContactDetailRules::regionLine(*contact) : QString();
}

QString ContactDetailController::signatureLine() const
{
    const auto contact = shownContact();
    return contact ? ContactDetailRules::signatureLine(*contact) : QString();
}

QVariantList ContactDetailController::moreRows() const
{
    const auto contact = shownContact();
    if (!contact) return {};
    QVariantList rows;
    // Each row becomes a map with the keys "label", "value" and "tags", which the page reads by
    // name, so renaming one here breaks it there.
    for (const auto &row : ContactDetailRules::moreRows(*contact))
        rows.append(QVariantMap{{u"label"_s, row.label}, {u"value"_s, row.value}, {u"tags"_s, row.tags}});
    return rows;
}

bool ContactDetailController::isFriend() const
{
    return m_contacts && m_contacts->isFriend(m_userId);
}

bool ContactDetailController::isOwnCard() const
{
    const auto contact = shownContact();
    return contact && ContactDetailRules::isOwnCard(*contact, currentUserId());
}

QString ContactDetailController::buttonText() const
{
    // pressButton() asks the same rule with the same inputs, so the label and the action agree. An
    // empty text stands for no button.
    switch (ContactDetailRules::bottomButton(isOwnCard(), isFriend())) {
    case ContactDetailRules::BottomButton::sendMessage:
        return u"发消息"_s;
    case ContactDetailRules::BottomButton::addFriend:
        return u"添加到通讯录"_s;
    case ContactDetailRules::BottomButton::none:
        break;
    }
    return {};
}

void ContactDetailController::tapAvatar()
{
    const auto contact = shownContact();
    // Without a picture there is nothing to preview, so the tap does nothing.
    if (!contact || contact->user.avatar.isEmpty()) return;
    const QVariantMap arguments{{u"avatarUrl"_s, contact->user.avatar}, {u"userId"_s, contact->user.objectId}};
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::avatarPreview(), arguments), this,
                   [](const QVariant &) {});
}

void ContactDetailController::pressButton()
{
    // Decided at the moment of the press, not from the label: if the friendship changed in
    // between, the press follows the new state.
    switch (ContactDetailRules::bottomButton(isOwnCard(), isFriend())) {
    case ContactDetailRules::BottomButton::sendMessage:
        QCoro::connect(sendMessage(), this, [] {});
        break;
    case ContactDetailRules::BottomButton::addFriend:
        addFriend();
        break;
    case ContactDetailRules::BottomButton::none:
        break;
    }
}

void ContactDetailController::addFriend()
{
    // Sends the record the page was opened with, not the stored or refreshed one that may be on
    // show.
    if (!m_argument) return;
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::sendFriendRequest(), QVariant::fromValue(*m_argument)),
                   this, [](const QVariant &) {});
}

void ContactDetailController::openSettings()
{
    // Settings open for friends only, and the test is made here too, whatever the page offers to
    // tap.
    if (!isFriend()) return;
    QCoro::connect(openSettingsPage(), this, [] {});
}

QCoro::Task<> ContactDetailController::openSettingsPage()
{
    const std::optional<ContactModel> contact = storedOrArgument();
    if (!contact) co_return;
    // The settings page can outlast this controller, so the signal after the wait goes through a
    // guarded pointer.
    const QPointer self(this);
    auto settings = CustomNavigator::of().pushNamed(AppRoutes::contactSettings(), QVariant::fromValue(*contact));
    co_await settings;
    // A remark, phone, tag or memo edit, a block or a deletion shows at once.
    if (self) emit self->changed();
}

QCoro::Task<> ContactDetailController::loadLatestUser()
{
    // A copy, because setArgument() can change m_userId during the wait; comparing the two
    // afterwards tells whether the answer still fits the card.
    const QString userId = m_userId;
    if (!ContactDetailRules::shouldLoadLatestUser(userId, currentUserId()) || !m_contacts) co_return;
    const QPointer self(this);
    auto refresh = m_contacts->refreshContact(userId);
    // isFriend() is asked only after the wait, since the user may have become a friend meanwhile;
    // the store's contact then counts and the answer is dropped.
    const std::optional<UserModel> user = co_await refresh;
    // Another card (a new argument) or a closed page takes nothing from this answer.
    if (!self || m_userId != userId || !m_argument || !user || user->objectId.isEmpty() || isFriend()) co_return;
    // Built on the argument with the fetched user put in, because the answer holds a user and not
    // a whole contact.
    m_refreshed = m_argument->copyWith({.user = *user});
    emit changed();
}

QCoro::Task<> ContactDetailController::sendMessage()
{
    const std::optional<ContactModel> contact = storedOrArgument();
    if (!contact || !m_chat) co_return;
    const QString ownId = currentUserId();
    // Built even when the chat already exists, because its objectId is the key for the lookup
    // below.
    const ConversationModel local =
        ContactDetailRules::localSingleConversation(ownId, contact->user, IsoDateTime::fromDateTime(now()));
    ConversationModel conversation;
    if (const std::optional<ConversationModel> held = m_chat->getConversation(local.info.objectId)) {
        // A conversation already held wins over the fresh local one, so what the chat provider
        // knows of it is kept; it only has to be made current.
        conversation = *held;
        m_chat->setCurrentConversation(conversation);
    } else {
        // Nothing goes to the server: it makes its own record with the first message.
        conversation = local;
        m_chat->addConversation(conversation, true);
    }
    auto chat = CustomNavigator::of().pushNamed(AppRoutes::chat(), QVariant::fromValue(conversation));
    // Nothing follows this wait and no member is read after it, so unlike openSettingsPage() it
    // keeps no QPointer. Code added below would need one.
    co_await chat;
}

void ContactDetailController::componentComplete()
{
    QQuickItem::componentComplete();
    if (AppProviders *providers = AppProviders::of(this)) {
        m_auth = providers->auth();
        m_chat = providers->chat();
        m_contacts = providers->contacts();
    }
    // Friendship and the stored contact depend on the store, the own-card test on the signed-in
    // user, so both signals are passed on as `changed`. Either provider may be null.
    if (m_contacts) connect(m_contacts, &ContactProvider::changed, this, &ContactDetailController::changed);
    if (m_auth) connect(m_auth, &AuthProvider::changed, this, &ContactDetailController::changed);
    // Values read before the providers were found lacked the store and the user, so the page must
    // read them again.
    emit changed();
    // Covers an argument set before completion. With none yet, m_loaded stays false and the next
    // setArgument() starts the load.
    if (!m_loaded && m_argument) {
        m_loaded = true;
        QCoro::connect(loadLatestUser(), this, [] {});
    }
}

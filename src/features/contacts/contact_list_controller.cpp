/*
 * Handles the taps of the contacts tab and keeps its list, count and badge in step with the
 * stores. A tap on a row or cell ends in pushNamed(), a coroutine that records the open key, waits
 * until the page is popped and then clears the key. Since several of these can be waiting at once,
 * each checks after its wait that the key is still its own. In the other direction, a change in
 * the contact or sign-in provider runs refreshContacts(), which updates the model and then emits
 * only for what differs.
 */
#include "features/contacts/contact_list_controller.h"

#include "core/navigation/custom_navigator.h"
#include "core/providers/app_providers.h"
#include "core/utils/conversation_ids.h"
#include "features/auth/auth_provider.h"
#include "features/chat/chat_provider.h"
#include "features/contacts/contact_list_model.h"
#include "features/contacts/contact_provider.h"
#include "features/contacts/file_transfer_conversation.h"
#include "shared/widgets/kit_rules.h"

#include <QQuickWindow>

using namespace Qt::StringLiterals;

ContactListController::ContactListController(QQuickItem *parent)
    : QQuickItem(parent)
    , m_model(new ContactListModel(this))
{
}

ContactListController::~ContactListController() = default;

QString ContactListController::friendCountText(int count)
{
    return u"%1 个朋友"_s.arg(count);
}

int ContactListController::friendCount() const
{
    return m_model->count();
}

QString ContactListController::requestBadgeText() const
{
    return m_requestBadgeText;
}

QString ContactListController::currentUserId() const
{
    return m_auth && m_auth->currentUser() ? m_auth->currentUser()->objectId : QString();
}

void ContactListController::tapContact(const QVariant &value)
{
    // A value that holds no contact is ignored, so no page opens with an empty record or key.
    if (!value.canConvert<ContactModel>()) return;
    const ContactModel contact = value.value<ContactModel>();
    QCoro::connect(pushNamed(contact.user.objectId, QLatin1StringView(kContactDetail), QVariant::fromValue(contact)),
                   this, [] {});
}

void ContactListController::tapNewFriends()
{
    QCoro::connect(pushNamed(QLatin1StringView(kNewFriends), QLatin1StringView(kNewFriends)), this, [] {});
}

void ContactListController::tapTags()
{
    QCoro::connect(pushNamed(QLatin1StringView(kTagList), QLatin1StringView(kTagList)), this, [] {});
}

void ContactListController::tapFileTransfer()
{
    QCoro::connect(openFileTransfer(), this, [] {});
}

void ContactListController::tapSearch()
{
    if (m_searchMarker == QLatin1StringView(kGlobalSearch)) {
        // The marker is cleared before the pop; when openSearch() resumes and clears it again,
        // setSearchMarker() sees no change and emits nothing.
        setSearchMarker(QString());
        CustomNavigator::of().popAll();
        return;
    }
    QCoro::connect(openSearch(), this, [] {});
}

QCoro::Task<> ContactListController::openSearch()
{
    const QPointer self(this);
    // Set before the push, so a second tap while the page is open finds it and takes the closing
    // branch of tapSearch().
    setSearchMarker(QLatin1StringView(kGlobalSearch));
    auto search = pushNamed(QLatin1StringView(kGlobalSearch), QLatin1StringView(kGlobalSearch));
    co_await search;
    // The controller may be destroyed while the search is open; the guard keeps the resumed
    // coroutine from touching its members.
    if (!self) co_return;
    setSearchMarker(QString());
}

QCoro::Task<> ContactListController::pushNamed(QString key, QString route, QVariant arguments)
{
    // The parameters are taken by value because they are still needed after the wait, when a
    // caller's references could be gone.
    const QPointer self(this);
    // Read before closing: the page closed now may clear the key on its way out.
    const bool wasOpen = m_openKey == key;
    CustomNavigator::of().popAll();
    if (wasOpen) {
        setOpenKey(QString());
        co_return;
    }
    // With A open and B tapped, A is popped first and B recorded here. If A's coroutine resumes
    // only now, it finds B and leaves it alone.
    setOpenKey(key);
    auto page = CustomNavigator::of().pushNamed(route, arguments);
    co_await page;
    // Another item may have been opened meanwhile: its key stays.
    if (!self || !window() || m_openKey != key) co_return;
    setOpenKey(QString());
}

QCoro::Task<> ContactListController::openFileTransfer()
{
    if (!m_chat) co_return;
    const QString userId = currentUserId();
    const std::optional<ConversationModel> held = m_chat->getConversation(getFileConversationId(userId));
    ConversationModel conversation;
    if (held) {
        // The held record is used as it is, so its settings and unread count reach the chat page.
        conversation = *held;
        m_chat->setCurrentConversation(conversation);
    } else {
        // Nothing goes to the server: it makes its own record with the first message.
        conversation = FileTransferConversation::build(userId);
        m_chat->addConversation(conversation, true);
    }
    auto chat = pushNamed(QLatin1StringView(kChat), QLatin1StringView(kChat), QVariant::fromValue(conversation));
    co_await chat;
}

void ContactListController::setOpenKey(const QString &key)
{
    // Setting the same key again emits nothing, so bindings are not evaluated for no change.
    if (m_openKey == key) return;
    m_openKey = key;
    emit openKeyChanged();
}

void ContactListController::setSearchMarker(const QString &marker)
{
    if (m_searchMarker == marker) return;
    m_searchMarker = marker;
    emit searchMarkerChanged();
}

void ContactListController::refreshContacts()
{
    // Taken before the model changes, since friendCount() reads the model itself.
    const int before = friendCount();
    m_model->setContacts(m_contacts ? m_contacts->contacts() : QList<ContactModel>());
    // The count covers pending requests addressed to this user, so it can change with the
    // signed-in user alone; that is why AuthProvider::changed leads here too.
    const QString badge = KitRules::badgeText(m_contacts ? m_contacts->unreadFriendRequestCount(currentUserId()) : 0);
    if (badge != m_requestBadgeText) {
        m_requestBadgeText = badge;
        emit requestBadgeTextChanged();
    }
    // Edits that leave the count alone reach the view through the model's own row signals.
    if (friendCount() != before) emit contactsChanged();
}

void ContactListController::componentComplete()
{
    QQuickItem::componentComplete();
    AppProviders *providers = AppProviders::of(this);
    if (!providers) return;
    m_auth = providers->auth();
    m_chat = providers->chat();
    m_contacts = providers->contacts();
    if (m_contacts) connect(m_contacts, &ContactProvider::changed, this, &ContactListController::refreshContacts);
    if (m_auth) connect(m_auth, &AuthProvider::changed, this, &ContactListController::refreshContacts);
    // Contacts loaded before the connections were made sent their signal unheard, so the first
    // fill is done by hand.
    refreshContacts();
}

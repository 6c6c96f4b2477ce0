/*
 * Joins the conversation list page to the app's stores and carries out what the user does there.
 * componentComplete collects the stores and passes their changes on as the page's own signals,
 * while the getters answer with empty values as long as a store is missing. Taps, drag hovers and
 * file drops meet in openConversation, which closes the pages on show and pushes the chat. Work
 * that waits is started through runLogged, so the handlers return at once and a failure ends in
 * the log. When a chat or side page closes, the matching device or announcement count is loaded
 * again.
 */
#include "features/chat/conversation_list_controller.h"

#include "core/navigation/custom_navigator.h"
#include "core/providers/app_providers.h"
#include "core/providers/device_provider.h"
#include "core/routes/app_routes.h"
#include "core/utils/date_time_formatting.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/websocket/websocket_service.h"
#include "features/auth/auth_provider.h"
#include "features/chat/chat_provider.h"
#include "features/chat/conversation_list_model.h"
#include "features/contacts/contact_provider.h"
#include "features/office/announcement_provider.h"
#include "features/webrtc/call_state_provider.h"
#include "shared/utils/after_next_frame.h"
#include "shared/utils/bottom_sheet_utils.h"
#include "shared/utils/dropped_file_paths.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

namespace {
const QString kListTag = u"ConversationListPage"_s;

// The page learns how the attempt goes from the transport's changed signal, so a failure needs no
// more than a log line here.
QCoro::Task<> reconnectLogged(QPointer<WebSocketService> transport)
{
    if (!transport) co_return;
    try {
        co_await transport->reconnect();
    } catch (const std::exception &error) {
        Logger::warning(u"reconnect failed: "_s + errorText(error), kListTag);
    }
}

// Both the call that makes the task and the wait for it lie inside the try, so a failure of either
// is logged. The arguments are taken by value because the coroutine goes on after runLogged has
// returned.
QCoro::Task<> runGuarded(std::function<QCoro::Task<>()> start, QString label)
{
    try {
        auto task = start();
        co_await task;
    } catch (const std::exception &error) {
        Logger::error(label + u": "_s + errorText(error), kListTag);
    }
}

// Starts a step without waiting for it, logging a failure that escapes it.
void runLogged(std::function<QCoro::Task<>()> start, QObject *context, const QString &what)
{
    QCoro::connect(runGuarded(std::move(start), what), context, [] {});
}
} // namespace

const QUrl
    ConversationListController::kAnnouncementListPage(u"qrc:/Brevant/features/office/AnnouncementListPage.qml"_s);
const QUrl ConversationListController::kMenuSheet(u"qrc:/Brevant/features/chat/ConversationMenuSheet.qml"_s);

ConversationListController::ConversationListController(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Fires once for each start; dragHoverConversation starts it anew when the drag reaches
    // another row.
    m_hoverTimer.setSingleShot(true);
    m_hoverTimer.setInterval(kDragHoverMs);
    connect(&m_hoverTimer, &QTimer::timeout, this, &ConversationListController::hoverTimedOut);
}

ConversationListController::~ConversationListController() = default;

// The first state that holds wins, so a transport that is reconnecting and connecting at the same
// time shows as reconnecting.
WebSocketProvider::WebSocketStatus ConversationListController::connectionStatusOf(const WebSocketService &transport)
{
    using Status = WebSocketProvider::WebSocketStatus;
    if (transport.isReconnecting()) return Status::reconnecting;
    if (transport.isConnecting()) return Status::connecting;
    if (transport.isConnected()) return Status::connected;
    return Status::disconnected;
}

// Decides whether the row has room for its time. With a font size of 16 the limit is 80: a row of
// 200 with a time of 60 leaves 132 and shows it, a row of 140 leaves 72 and does not. An unbounded
// width has room without any sum.
bool ConversationListController::showsTimeText(qreal rowWidth, qreal timeWidth, qreal largeFontSize)
{
    if (!qIsFinite(rowWidth)) return true;
    return rowWidth - timeWidth - 8 >= 5 * largeFontSize;
}

WebSocketProvider::WebSocketStatus ConversationListController::connectionStatus() const
{
    return m_transport ? connectionStatusOf(*m_transport) : WebSocketProvider::WebSocketStatus::disconnected;
}

bool ConversationListController::showMultiDeviceHint() const
{
    return m_devices && m_devices->shouldShowMultiDeviceHint();
}

int ConversationListController::deviceCount() const
{
    return m_devices ? m_devices->deviceCount() : 0;
}

int ConversationListController::announcementUnreadCount() const
{
    return m_announcements ? m_announcements->unreadCount() : 0;
}

ConversationListModel *ConversationListController::model() const
{
    return m_chat ? m_chat->conversationListModel() : nullptr;
}

bool ConversationListController::isEmpty() const
{
    return !m_chat || m_chat->conversations().isEmpty();
}

QString ConversationListController::currentConversationId() const
{
    return m_currentConversationId;
}

// Only a call that is connected or reconnecting marks a row; a session in another state, or one
// without a conversation, gives an empty id.
QString ConversationListController::callConversationId() const
{
    if (!m_calls || !m_calls->currentSession()) return {};
    const CallSession &session = *m_calls->currentSession();
    if (session.state != CallState::connected && session.state != CallState::reconnecting) return {};
    return session.conversationId.value_or(QString());
}

bool ConversationListController::callIsVoice() const
{
    return m_calls && m_calls->currentSession() && m_calls->currentSession()->callType == CallType::voice;
}

int ConversationListController::minuteTick() const
{
    return m_chat ? m_chat->minuteTick() : 0;
}

QString ConversationListController::timeText(const QDateTime &time)
{
    return time.isValid() ? DateTimeFormatting::toFriendlyString(time) : QString();
}

void ConversationListController::retryConnection()
{
    if (!m_transport) return;
    QCoro::connect(reconnectLogged(m_transport), this, [] {});
}

// Rows arrive from QML as variants. One that holds no conversation gives none, and the handlers
// then do nothing.
std::optional<ConversationModel> ConversationListController::conversationFrom(const QVariant &value)
{
    if (!value.canConvert<ConversationModel>()) return std::nullopt;
    return value.value<ConversationModel>();
}

void ConversationListController::tapConversation(const QVariant &value)
{
    const std::optional<ConversationModel> conversation = conversationFrom(value);
    if (!conversation) return;
    // A tap on the conversation that is already open closes its page and does not open it a second
    // time.
    if (m_chat && m_chat->isCurrentConversation(conversation->objectId)) {
        CustomNavigator::of().popAll();
        return;
    }
    runLogged([this, target = *conversation] { return openConversation(target); }, this, u"打开会话失败"_s);
}

// Closes the pages on show, pushes the chat and stays suspended until that chat is closed; only
// then are the devices loaded again. The conversation becomes the store's open one on a separate
// path, two frames later, while this coroutine is waiting.
QCoro::Task<> ConversationListController::openConversation(ConversationModel conversation, QStringList droppedFiles)
{
    const QPointer self(this);
    CustomNavigator::of().popAll();
    // Two frames on: a chat page closed just now resets the open
    // conversation after its last frame, and must not undo this one.
    if (QQuickWindow *shownIn = window()) {
        afterNextFrame(shownIn, this, [self, conversation] {
            // The window is asked for again in each step, because the item can be deleted or leave
            // its scene between two frames.
            if (!self || !self->window()) return;
            afterNextFrame(self->window(), self, [self, conversation] {
                if (self && self->m_chat) self->m_chat->setCurrentConversation(conversation);
            });
        });
    }
    QVariant arguments = QVariant::fromValue(conversation);
    // The chat route gets one of two shapes: the bare conversation, or a map that holds it
    // together with the dropped files. Its page has to accept both.
    if (!droppedFiles.isEmpty())
        arguments = QVariantMap{{u"conversation"_s, arguments}, {u"droppedFiles"_s, droppedFiles}};
    auto chat = CustomNavigator::of().pushNamed(AppRoutes::chat(), arguments);
    co_await chat;
    if (!self) co_return;
    refreshDevices();
}

void ConversationListController::handleScroll(qreal remaining)
{
    // Scrolling calls this again and again near the end of the list, so a load under way stops it
    // before another coroutine is started. A distance of exactly kLoadMoreDistance does not load
    // yet.
    if (m_loadingMore || remaining >= kLoadMoreDistance) return;
    runLogged([this] { return loadMore(); }, this, u"加载更多会话失败"_s);
}

QCoro::Task<> ConversationListController::loadMore()
{
    if (m_loadingMore || !m_chat || m_chat->conversations().isEmpty() || !m_chat->hasMoreConversations()) co_return;
    const QPointer self(this);
    const QPointer chat = m_chat;
    // Set before the first wait, so that a scroll event arriving during the load finds it.
    m_loadingMore = true;
    // The last conversation held marks where the next page begins, which is why an empty list was
    // turned away above.
    const IsoDateTime time = chat->conversations().constLast().updatedAt;
    try {
        auto load = chat->loadMoreConversations(time);
        co_await load;
    } catch (...) {
        // Cleared on failure too, or no further page could be loaded; the exception goes on to
        // runLogged, which logs it.
        if (self) self->m_loadingMore = false;
        throw;
    }
    if (self) m_loadingMore = false;
}

// Acts as a switch: asking for the side page that is already open closes it.
void ConversationListController::toggleSidePage(const QString &route)
{
    if (m_openSidePage == route) {
        // Cleared before the pages are popped. runSidePage wakes when its page closes, no longer
        // finds its route here and so does not signal the change a second time.
        m_openSidePage.clear();
        emit openSidePageChanged();
        CustomNavigator::of().popAll();
        return;
    }
    runLogged([this, route] { return runSidePage(route); }, this, u"打开页面失败"_s);
}

// Marks the route as open, shows its page and waits until that closes. If page B is asked for
// while A is open, the marker becomes B before A is popped, so the run for A wakes, sees B and
// leaves the marker alone.
QCoro::Task<> ConversationListController::runSidePage(QString route)
{
    const QPointer self(this);
    m_openSidePage = route;
    emit openSidePageChanged();
    CustomNavigator::of().popAll();
    // The announcement list is pushed by the URL of its page; other values are taken as route
    // names.
    if (route == QLatin1StringView(kAnnouncementList)) {
        auto page = CustomNavigator::of().push(kAnnouncementListPage);
        co_await page;
    } else {
        auto page = CustomNavigator::of().pushNamed(route);
        co_await page;
    }
    if (!self) co_return;
    // Another side page may have taken over meanwhile: its marker stays.
    if (m_openSidePage == route) {
        m_openSidePage.clear();
        emit openSidePageChanged();
    }
    if (route == QLatin1StringView(kAnnouncementList))
        refreshAnnouncementUnread();
    else
        refreshDevices();
}

void ConversationListController::showMenu(const QVariant &value)
{
    const std::optional<ConversationModel> conversation = conversationFrom(value);
    if (!conversation) return;
    runLogged([this, target = *conversation] { return runMenu(target); }, this, u"会话菜单失败"_s);
}

// Builds the sheet from a line of QML, waits for the choice and passes it on. A sheet closed
// without one gives an empty text, which applyMenuChoice matches to no action.
QCoro::Task<> ConversationListController::runMenu(ConversationModel conversation)
{
    const QPointer self(this);
    QQmlEngine *engine = qmlEngine(this);
    if (!engine) co_return;
    // The sheet's rows follow the row's pin and mute state.
    const QPointer component = new QQmlComponent(engine, this);
    // A pinned conversation that is not muted gives isTop: true and isMute: false. The values are
    // fixed when the sheet is made and do not follow later changes.
    component->setData(
        u"import Brevant\nConversationMenuSheet { isTop: %1; isMute: %2 }"_s
            .arg(conversation.isTop ? "true"_L1 : "false"_L1, conversation.isMute ? "true"_L1 : "false"_L1)
            .toUtf8(),
        // Another name than the sheet's own file, which it would otherwise instantiate in itself.
        kMenuSheet.resolved(QUrl(u"ConversationMenuSheetHost.qml"_s)));
    auto sheet = showSimpleBottomSheet(this, component);
    const QVariant choice = co_await sheet;
    // The component belongs to the controller, which stays alive with the page, so without this
    // one would be left over for each menu opened.
    if (component) component->deleteLater();
    if (!self) co_return;
    auto apply = applyMenuChoice(std::move(conversation), choice.toString());
    co_await apply;
}

// Works on the copy taken when the menu was opened, so pin and mute are turned to the opposite of
// what the sheet showed. Both changes are tied to the store and go on when the page is gone.
QCoro::Task<> ConversationListController::applyMenuChoice(ConversationModel conversation, QString choice)
{
    const QPointer self(this);
    const QPointer chat = m_chat;
    if (!chat) co_return;
    if (choice == "top"_L1) {
        // The store logs a failure and keeps the old state.
        QCoro::connect(chat->setConversationTop(conversation.objectId, !conversation.isTop), chat.data(), [](bool) {});
    } else if (choice == "mute"_L1) {
        QCoro::connect(chat->setConversationMute(conversation.objectId, !conversation.isMute), chat.data(),
                       [](bool) {});
    } else if (choice == "delete"_L1) {
        auto deletion = chat->deleteConversation(conversation.objectId);
        const bool wasOpen = co_await deletion;
        if (!self) co_return;
        // The chat on show belonged to the deleted conversation, so its pages are closed with it.
        if (wasOpen) CustomNavigator::of().popAll();
    }
}

void ConversationListController::dragEnteredList()
{
    raiseWindow();
}

void ConversationListController::dragHoverConversation(const QVariant &value)
{
    const std::optional<ConversationModel> conversation = conversationFrom(value);
    // A drag reports the same row over and over. Ignoring the repeats lets the timer run out;
    // restarting it on each movement would keep the row from opening.
    if (!conversation || (m_hovered && m_hovered->objectId == conversation->objectId)) return;
    setHovered(conversation);
    m_hoverTimer.start();
}

// Opens the row the drag has rested on. The row stays marked as hovered, so more movement over it
// does not start the timer again.
void ConversationListController::hoverTimedOut()
{
    if (!m_hovered || !window()) return;
    if (m_chat && m_chat->isCurrentConversation(m_hovered->objectId)) return;
    runLogged([this, target = *m_hovered] { return openConversation(target); }, this, u"打开会话失败"_s);
}

void ConversationListController::dragLeaveList()
{
    m_hoverTimer.stop();
    if (m_hovered) setHovered(std::nullopt);
}

void ConversationListController::dropOnConversation(const QVariant &value, const QList<QUrl> &urls)
{
    const std::optional<ConversationModel> conversation = conversationFrom(value);
    if (!conversation) return;
    const QPointer self(this);
    // The paths come through a callback, so the conversation is copied into it and the controller
    // is tested for having been deleted meanwhile.
    readDroppedFilePaths(urls, this, [self, target = *conversation](const QStringList &paths) {
        if (!self) return;
        self->raiseWindow();
        self->handleFileDropOnConversation(target, paths);
    });
}

void ConversationListController::handleFileDropOnConversation(const ConversationModel &conversation,
                                                              const QStringList &paths)
{
    if (paths.isEmpty()) return;
    // Stops the hover timer first; otherwise it could still fire and open the same conversation
    // again without the files.
    dragLeaveList();
    runLogged([this, conversation, paths] { return openConversation(conversation, paths); }, this, u"打开会话失败"_s);
}

void ConversationListController::setHovered(std::optional<ConversationModel> conversation)
{
    m_hovered = std::move(conversation);
    emit hoverChanged();
}

bool ConversationListController::isSignedIn() const
{
    return m_auth && m_auth->isLoggedIn();
}

// Raising changes only the stacking order, so activation is asked for separately to give the
// window the focus.
void ConversationListController::raiseWindow() const
{
    if (QQuickWindow *shownIn = window()) {
        shownIn->raise();
        shownIn->requestActivate();
    }
}

// Does nothing without a window, a signed-in user or the provider, so callers need not test for
// them. The load is tied to the provider and not to this page.
void ConversationListController::refreshDevices()
{
    if (!window() || !isSignedIn() || !m_devices) return;
    QCoro::connect(m_devices->loadDevices(), m_devices.data(), [] {});
}

void ConversationListController::refreshAnnouncementUnread()
{
    if (!window() || !isSignedIn() || !m_announcements) return;
    QCoro::connect(m_announcements->loadUnreadCount(), m_announcements.data(), [] {});
}

// The map is built anew on each contact change, so a remark name that was removed is no longer in
// it. Without a contact store an empty map is set.
void ConversationListController::updateRemarkNames()
{
    if (!m_chat) return;
    QHash<QString, QString> remarkNames;
    if (m_contacts) {
        for (const ContactModel &contact : m_contacts->contacts())
            if (!contact.remarkName.isEmpty()) remarkNames.insert(contact.user.objectId, contact.remarkName);
    }
    m_chat->conversationListModel()->setRemarkNames(remarkNames);
}

// Signed out, the model is given an empty id, so that the last user's does not stay behind.
void ConversationListController::updateCurrentUser()
{
    if (!m_chat) return;
    const QString userId = m_auth && m_auth->currentUser() ? m_auth->currentUser()->objectId : QString();
    m_chat->conversationListModel()->setCurrentUserId(userId);
}

// The stores are looked up only now, when the item stands in its place. Bindings read before this
// got the empty answers, which is why a signal is emitted by hand for the stores that are found.
void ConversationListController::componentComplete()
{
    QQuickItem::componentComplete();
    AppProviders *providers = AppProviders::of(this);
    if (!providers) return;
    if (WebSocketProvider *status = providers->webSocket()) {
        m_transport = &status->transport();
        connect(m_transport, &WebSocketService::changed, this, &ConversationListController::connectionStatusChanged);
        emit connectionStatusChanged();
    }
    m_devices = providers->devices();
    if (m_devices) {
        connect(m_devices, &DeviceProvider::changed, this, &ConversationListController::devicesChanged);
        emit devicesChanged();
    }
    m_announcements = providers->announcements();
    if (m_announcements) {
        connect(m_announcements, &AnnouncementProvider::changed, this,
                &ConversationListController::announcementsChanged);
        emit announcementsChanged();
    }
    m_auth = providers->auth();
    if (m_auth) connect(m_auth, &AuthProvider::changed, this, &ConversationListController::updateCurrentUser);
    m_calls = providers->callState();
    if (m_calls) connect(m_calls, &CallStateProvider::changed, this, &ConversationListController::callChanged);
    m_contacts = providers->contacts();
    m_chat = providers->chat();
    if (m_chat) {
        // The cached id is renewed before the signal, so that a binding on the open conversation
        // reads the new one.
        connect(m_chat, &ChatProvider::changed, this, [this] {
            const QString current = m_chat->currentConversationId().value_or(QString());
            m_currentConversationId = current;
            emit conversationsChanged();
        });
        connect(m_chat, &ChatProvider::minuteTickChanged, this, &ConversationListController::minuteTickChanged);
        m_currentConversationId = m_chat->currentConversationId().value_or(QString());
        emit storeChanged();
        emit conversationsChanged();
    }
    if (m_contacts)
        connect(m_contacts, &ContactProvider::changed, this, &ConversationListController::updateRemarkNames);
    // The connections above tell of later changes only, so the present names and user are handed
    // to the model once here.
    updateRemarkNames();
    updateCurrentUser();

    // The refreshes need a window. An item completed without one waits for the first it is given.
    if (window())
        refreshAfterFirstFrame();
    else
        m_waitForWindow = connect(this, &QQuickItem::windowChanged, this, [this](QQuickWindow *shownIn) {
            if (!shownIn) return;
            // Cut after the first real window, so that a later move to another window does not
            // load everything again.
            disconnect(m_waitForWindow);
            refreshAfterFirstFrame();
        });
}

// Needs a window to be set, as it waits for that window's next frame before the device list and
// the unread count are loaded.
void ConversationListController::refreshAfterFirstFrame()
{
    const QPointer self(this);
    afterNextFrame(window(), this, [self] {
        if (!self) return;
        self->refreshDevices();
        self->refreshAnnouncementUnread();
    });
}

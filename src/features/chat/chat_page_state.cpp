/*
 * Runs a chat screen: it takes a conversation from the route arguments, keeps its copy in step
 * with the ChatProvider store, and loads the messages, contact or group call that go with it.
 * runOpeningSteps() is the hub and may run many times; a conversation with another objectId makes
 * it start over through openConversation(). Coroutines save m_generation before they wait and drop
 * their result if it has moved on. Signals from the store, window, navigator, calls and
 * application feed the same state, and `changed` tells QML to read it again. dispose() ends all
 * this once, and the destructor calls it too.
 */
#include "features/chat/chat_page_state.h"

#include "core/api/message_api.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/providers/app_providers.h"
#include "core/providers/theme_provider.h"
#include "core/providers/websocket_provider.h"
#include "core/routes/app_routes.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/websocket/websocket_service.h"
#include "features/auth/auth_provider.h"
#include "features/chat/chat_page_controller.h"
#include "features/chat/chat_provider.h"
#include "features/chat/reversed_list_scroll.h"
#include "features/contacts/contact_provider.h"
#include "features/webrtc/call_state_provider.h"
#include "shared/constants/theme_extensions.h"
#include "shared/utils/after_next_frame.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const auto kChatPageStateTag = u"ChatPage"_s;
// Older messages are asked for within this share of the viewport from the top, clamped.
constexpr qreal kLoadMoreMinDistance = 300;
constexpr qreal kLoadMoreMaxDistance = 600;
// The list counts as at its newest end within this offset.
constexpr qreal kAtBottomOffset = 2;
// Refreshes on resume closer together than this many whole seconds are skipped.
constexpr qint64 kResumeThrottleSeconds = 2;

// The status is looked up in two places, the conversation itself and its `info`; either one is
// enough.
bool isDismissed(const ConversationModel &conversation)
{
    return conversation.status == "dismissed"_L1 || conversation.info.status == "dismissed"_L1;
}

// The two places use different words: "leave" on the conversation, "removed" on its `info`.
bool hasLeft(const ConversationModel &conversation)
{
    return conversation.status == "leave"_L1 || conversation.info.status == "removed"_L1;
}
} // namespace

ChatPageState::ChatPageState(QQuickItem *parent)
    : QQuickItem(parent)
    , m_now([] { return QDateTime::currentDateTimeUtc(); })
{
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) handleAppResumed();
    });
    // The list holds plain pointers. dispose() takes this one out again, and the destructor runs
    // dispose(), so no entry outlives its page.
    livePages().append(this);
}

ChatPageState::~ChatPageState()
{
    dispose();
}

void ChatPageState::setController(ChatPageController *controller)
{
    if (m_controller == controller) return;
    // Without this, a replaced controller would go on triggering `changed` here.
    if (m_controller) disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (controller) {
        // A plain callback has no receiver that would cut it off when this item dies, so it
        // carries its own guarded pointer.
        controller->setOnActivateKeyboard([self = QPointer(this)] {
            if (self) self->activateKeyboardInput();
        });
        connect(controller, &ChatPageController::changed, this, &ChatPageState::changed);
    }
    emit controllerChanged();
}

void ChatPageState::setTextField(QQuickItem *field)
{
    if (m_textField == field) return;
    m_textField = field;
    emit textFieldChanged();
}

// There is no equality check: setting the same arguments again reruns the opening steps, which
// keep the current conversation when the objectId matches.
void ChatPageState::setRouteArguments(const QVariant &arguments)
{
    m_routeArguments = arguments;
    emit routeArgumentsChanged();
    runOpeningSteps();
}

// Slot for window size, sign-in, theme and call changes. The conversation stays, but the field is
// focused again after the next frame.
void ChatPageState::reopen()
{
    runOpeningSteps();
}

void ChatPageState::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) watchWindow(value.window);
}

// Runs on each scene change. The old window's connections go first, so a move between windows
// leaves just the new one watched; a null window leaves none.
void ChatPageState::watchWindow(QQuickWindow *window)
{
    for (const QMetaObject::Connection &connection : std::as_const(m_windowConnections))
        disconnect(connection);
    m_windowConnections.clear();
    if (!window) return;
    m_windowConnections = {connect(window, &QWindow::widthChanged, this, &ChatPageState::reopen),
                           connect(window, &QWindow::heightChanged, this, &ChatPageState::reopen)};
}

// Connects once. The flag is set only after AppProviders is found, so a call made too early does
// nothing and the next runOpeningSteps() tries again.
void ChatPageState::watchViewTree()
{
    if (m_viewTreeWatched) return;
    AppProviders *providers = AppProviders::of(this);
    if (!providers) return;
    m_viewTreeWatched = true;
    if (AuthProvider *auth = providers->auth())
        m_viewTreeConnections.append(connect(auth, &AuthProvider::changed, this, &ChatPageState::reopen));
    if (ThemeProvider *theme = providers->theme())
        m_viewTreeConnections.append(connect(theme, &ThemeProvider::changed, this, &ChatPageState::reopen));
    if (CallStateProvider *calls = providers->callState())
        m_viewTreeConnections.append(connect(calls, &CallStateProvider::changed, this, &ChatPageState::reopen));
    if (WebSocketProvider *webSocket = providers->webSocket()) {
        webSocket->transport().subscribe(
            WebSocketService::Stream::connectionStatus, this, [this](const QVariant &connected) {
                // The stream reports both directions; a lost connection is ignored. A restored one
                // takes the resume path and so shares its throttle.
                if (!connected.toBool() || !isOnScreen()) return;
                Logger::info(u"[ChatPage] WebSocket connected, refreshing current conversation"_s, kChatPageStateTag);
                handleAppResumed();
            });
    }
}

ContactProvider *ChatPageState::contacts() const
{
    AppProviders *providers = AppProviders::of(this);
    return providers ? providers->contacts() : nullptr;
}

CallStateProvider *ChatPageState::callState() const
{
    AppProviders *providers = AppProviders::of(this);
    return providers ? providers->callState() : nullptr;
}

// Safe to repeat: each part checks whether its work is already done. The providers are looked up
// on every run because they may not be reachable on the first.
void ChatPageState::runOpeningSteps()
{
    if (m_disposed) return;
    watchViewTree();
    watchNavigator();
    // 1. The store, and the call streams once.
    AppProviders *providers = AppProviders::of(this);
    ChatProvider *store = providers ? providers->chat() : nullptr;
    // Only a different store is wired up; the old one's connections are cut first, otherwise its
    // signals would still reach this screen.
    if (store != m_store) {
        disconnect(m_storeConnection);
        m_store = store;
        if (store)
            m_storeConnection = connect(store, &ChatProvider::changed, this, [this] {
                if (!isOnScreen()) return;
                noteOpenConversation();
                updateConversationFromProvider();
                emit changed();
            });
        subscribeStoreEvents();
    }
    // The flag stays false until a call provider is found, and then prevents a second pair of
    // connections on later runs.
    if (!m_callStreamsSubscribed) {
        if (CallStateProvider *calls = callState()) {
            m_callStreamsSubscribed = true;
            connect(calls, &CallStateProvider::sessionStream, this, &ChatPageState::refreshActiveCallAfterCallChange);
            connect(calls, &CallStateProvider::conferenceEndedStream, this, &ChatPageState::handleConferenceEnded);
        }
    }

    // 2. The route's arguments.
    const QVariantMap arguments = m_routeArguments.toMap();
    // A missing or foreign value fails canConvert() and gives an empty optional, so the screen
    // keeps the conversation it has.
    const QVariant given = arguments.value(u"conversation"_s);
    const std::optional<ConversationModel> conversation =
        given.canConvert<ConversationModel>() ? std::optional(given.value<ConversationModel>()) : std::nullopt;

    // 3. Another conversation: start over with it.
    if (conversation && (!m_conversation || m_conversation->objectId != conversation->objectId)) {
        openConversation(*conversation, arguments.value(u"droppedFiles"_s).toStringList());
    } else if (m_conversation) {
        // 4. The same one: the store's copy.
        updateConversationFromProvider();
    }
    noteOpenConversation();
    // 5.
    focusFieldAfterNextFrame();
}

// Clears what belonged to the previous conversation, then hands the new one to the controller
// before loading starts. The files dropped on the opener are announced later, once the screen has
// had a frame.
void ChatPageState::openConversation(const ConversationModel &conversation, const QStringList &droppedFiles)
{
    // Comes first, so that loads still waiting for the earlier conversation see another number and
    // stop.
    ++m_generation;
    m_activeCall.reset();
    m_conferenceEnded = false;
    m_isJoiningCall = false;
    m_lastScrollOffset = 0;
    if (m_controller) m_controller->clearQuoteTarget();
    m_conversation = conversation;
    if (m_controller) {
        m_controller->setConversation(conversation);
        m_controller->startInit();
    }
    QCoro::connect(fetchInitialData(), this, [] {});
    if (!droppedFiles.isEmpty()) {
        const QPointer self(this);
        const quint64 generation = m_generation;
        // The saved generation cancels the offer if another conversation is opened before it runs;
        // the files were meant for this one.
        const auto offer = [self, generation, droppedFiles] {
            if (self && self->m_generation == generation && self->isOnScreen())
                emit self->droppedFilesArrived(droppedFiles);
        };
        // Without a window there is no frame to wait for, so the next turn of the event loop
        // serves instead.
        if (window())
            afterNextFrame(window(), this, offer);
        else
            QTimer::singleShot(0, this, offer);
    }
    emit changed();
}

// Replaces this screen's copy with the store's. An equal copy is skipped, so a store change that
// concerns other conversations does not emit `changed` or reach the controller from here.
void ChatPageState::updateConversationFromProvider()
{
    if (!m_conversation || !m_store) return;
    const std::optional<ConversationModel> held = m_store->getConversation(infoId());
    // Gone from the store: the last known copy stays.
    if (!held || *held == *m_conversation) return;
    m_conversation = held;
    if (m_controller) m_controller->setConversation(held);
    emit changed();
}

// Does nothing outside a window. Both the item and its place on screen are checked again when the
// frame has passed, as either may have changed by then.
void ChatPageState::focusFieldAfterNextFrame()
{
    QQuickWindow *shownIn = window();
    if (!shownIn) return;
    const QPointer self(this);
    afterNextFrame(shownIn, this, [self] {
        if (self && self->isOnScreen()) self->focusField(true);
    });
}

// forceActiveFocus() also gives focus to the enclosing focus scopes, which setFocus(true) alone
// would not; for giving it up, the field's own flag is enough.
void ChatPageState::focusField(bool focus)
{
    if (!m_textField) return;
    if (focus)
        m_textField->forceActiveFocus();
    else
        m_textField->setFocus(false);
}

// The key for store lookups, messages and calls. It is a separate field from the conversation's
// own objectId, which runOpeningSteps() compares. Empty without a conversation.
QString ChatPageState::infoId() const
{
    return m_conversation ? m_conversation->info.objectId : QString();
}

bool ChatPageState::isClosed() const
{
    return m_conversation && (isDismissed(*m_conversation) || hasLeft(*m_conversation));
}

// The other person in a single chat: `toUser` if it has an id, else the first member who is not
// the signed-in user. With members a and b and a signed in, the result is b. Empty if nobody is
// left.
QString ChatPageState::peerId() const
{
    if (!m_conversation) return {};
    if (m_conversation->toUser && !m_conversation->toUser->objectId.isEmpty()) return m_conversation->toUser->objectId;
    AppProviders *providers = AppProviders::of(this);
    const AuthProvider *auth = providers ? providers->auth() : nullptr;
    const QString self = auth && auth->currentUser() ? auth->currentUser()->objectId : QString();
    for (const QString &member : m_conversation->info.members)
        if (member != self) return member;
    return {};
}

QVariant ChatPageState::qmlConversation() const
{
    return m_conversation ? QVariant::fromValue(*m_conversation) : QVariant();
}

// Loading.

QCoro::Task<> ChatPageState::fetchInitialData()
{
    // Id, type and generation are copied before the first wait, because the conversation may be
    // replaced while a request runs.
    if (!m_conversation || !m_store) co_return;
    const QPointer self(this);
    const quint64 generation = m_generation;
    const QString id = infoId();
    const QString type = m_conversation->info.type;
    // A dismissed or left conversation gets its messages only; the contact and call lookups are
    // skipped whatever its type.
    if (isClosed()) {
        auto messages = loadMessages(id, {});
        co_await messages;
    } else if (type == "group"_L1) {
        const QPointer store = m_store;
        // A QCoro task starts when it is called, so the detail and the messages load side by side
        // and the two waits below only collect them.
        auto detail = store->getConversationDetail(id);
        auto messages = loadMessages(id, {});
        co_await detail;
        co_await messages;
        if (!self || self->m_generation != generation) co_return;
        // Must be cleared before the lookup, since loadActiveCall() discards its answer while this
        // flag is set.
        m_conferenceEnded = false;
        auto call = loadActiveCall(id);
        co_await call;
    } else if (type == "single"_L1) {
        // A single chat in which no other member can be found loads nothing.
        const QString peer = peerId();
        if (!peer.isEmpty()) {
            auto contact = refreshContactData(peer);
            auto messages = loadMessages(id, peer);
            co_await contact;
            co_await messages;
        }
    } else if (type == "file"_L1) {
        auto messages = loadMessages(id, {});
        co_await messages;
    }
    if (self && self->m_generation == generation && self->isOnScreen()) emit self->changed();
}

// The ids are taken by value: the coroutine may still need them after the caller's strings are
// gone.
QCoro::Task<> ChatPageState::loadMessages(QString conversationId, QString toUserId)
{
    const QPointer store = m_store;
    if (!store) co_return;
    auto load = store->loadMessages(std::move(conversationId), std::move(toUserId));
    co_await load;
}

// Fetches the peer's current profile and writes it to the store and to this screen's copy. An
// empty answer, one without an id or one for an earlier conversation is dropped.
QCoro::Task<> ChatPageState::refreshContactData(QString userId)
{
    const QPointer self(this);
    const quint64 generation = m_generation;
    const QPointer contactStore = contacts();
    if (!contactStore) co_return;
    auto refresh = contactStore->refreshContact(userId);
    const std::optional<UserModel> user = co_await refresh;
    if (!self || self->m_generation != generation || !user || user->objectId.isEmpty()) co_return;
    // The store is updated even if the screen is no longer showing; the check below holds back
    // just the local copy and its signal.
    if (m_store) m_store->updateConversationToUser(infoId(), *user);
    if (!isOnScreen() || !m_conversation) co_return;
    m_conversation->toUser = *user;
    emit changed();
}

// The screen's look.

QString ChatPageState::conversationName() const
{
    // Names are tried from the most specific down: the fixed title for a file chat, the user's own
    // remark for a contact, the conversation's name, the name in `info`, and then the peer's
    // nickname. Empty names are passed over.
    if (!m_conversation) return u"聊天"_s;
    const ConversationModel &conversation = *m_conversation;
    if (conversation.type == "file"_L1 || conversation.info.type == "file"_L1) return u"文件传输助手"_s;
    if (conversation.info.type == "single"_L1 && conversation.toUser) {
        if (const ContactProvider *contactStore = contacts()) {
            const std::optional<ContactModel> contact = contactStore->getContact(conversation.toUser->objectId);
            if (contact && !contact->remarkName.isEmpty()) return contact->remarkName;
        }
    }
    if (conversation.name && !conversation.name->isEmpty()) return *conversation.name;
    if (conversation.info.name && !conversation.info.name->isEmpty()) return *conversation.info.name;
    if (m_controller && m_controller->toUser()) return m_controller->toUser()->nickname;
    if (conversation.toUser) return conversation.toUser->nickname;
    return u"聊天"_s;
}

// Groups get their member count appended: with 12 loaded members the title ends in "(12)". If the
// store has none loaded, the length of the id list in `info` stands in.
QString ChatPageState::title() const
{
    const QString name = conversationName();
    if (!m_conversation || m_conversation->info.type != "group"_L1) return name;
    const qsizetype loaded = m_store ? m_store->membersOf(infoId()).size() : 0;
    const qsizetype count = loaded > 0 ? loaded : m_conversation->info.members.size();
    return name + u"("_s + QString::number(count) + u")"_s;
}

// Also the gate for showDetailPage(), which therefore needs to tell apart just "group" and
// "single".
bool ChatPageState::showsMoreAction() const
{
    if (!m_conversation) return false;
    const QString &type = m_conversation->info.type;
    return (type == "single"_L1 || type == "group"_L1) && !isDismissed(*m_conversation) && !hasLeft(*m_conversation);
}

// Accepts three spellings. "0x80112233" and "#80112233" both give alpha 0x80 with colour 112233,
// while "#112233" is made opaque by adding 0xff000000. Other lengths after '#', non-hex digits or
// more than 32 bits give the fallback.
QColor ChatPageState::parseBackgroundColor(const QString &text, const QColor &fallback)
{
    bool ok = false;
    if (text.startsWith("0x"_L1) && text.size() > 2) {
        const uint argb = text.mid(2).toUInt(&ok, 16);
        if (ok) return QColor::fromRgba(argb);
    } else if (text.startsWith(u'#') && (text.size() == 7 || text.size() == 9)) {
        const uint value = text.mid(1).toUInt(&ok, 16);
        if (ok) return text.size() == 7 ? QColor::fromRgb(0xff000000u | value) : QColor::fromRgba(value);
    }
    return fallback;
}

// The user's setting for the current light or dark mode, or the theme's colour when nobody is
// signed in, no settings exist or the text is unset.
QColor ChatPageState::backgroundColor() const
{
    const QColor fallback = ThemeExtensions::instance().backgroundColor();
    AppProviders *providers = AppProviders::of(this);
    const AuthProvider *auth = providers ? providers->auth() : nullptr;
    const ThemeProvider *theme = providers ? providers->theme() : nullptr;
    if (!auth || !auth->currentUser() || !auth->currentUser()->settings) return fallback;
    const UserSettings &settings = *auth->currentUser()->settings;
    const std::optional<QString> &text =
        theme && theme->isDarkMode() ? settings.chatBackgroundDark : settings.chatBackground;
    return parseBackgroundColor(text.value_or(QString()), fallback);
}

// The input.

QString ChatPageState::inputModeName() const
{
    // The `::` is needed: inside the class this member hides the free function of the same name.
    return ::inputModeName(m_inputMode);
}

// Entry point for names from QML; a name that is not an input mode is ignored.
void ChatPageState::setInputMode(const QString &mode)
{
    if (const std::optional<InputMode> parsed = inputModeFromName(mode)) setInputMode(*parsed);
}

// Focus follows the mode: the keyboard mode takes it, the others release it. Setting the current
// mode again returns early and leaves the focus as it is.
void ChatPageState::setInputMode(InputMode mode)
{
    if (mode == m_inputMode) return;
    m_inputMode = mode;
    emit changed();
    focusField(mode == InputMode::keyboard);
}

void ChatPageState::activateKeyboardInput()
{
    if (!isOnScreen()) return;
    if (m_inputMode != InputMode::keyboard) setInputMode(InputMode::keyboard);
    // Needed when the mode was already keyboard, because setInputMode() has then not touched the
    // focus.
    focusField(true);
}

void ChatPageState::send()
{
    if (m_controller) m_controller->send();
    focusField(true);
}

void ChatPageState::openMoreMenu()
{
    focusField(false);
    if (m_controller) m_controller->openMoreMenu(this);
}

void ChatPageState::showDetailPage()
{
    if (!m_conversation || !showsMoreAction()) return;
    const QString route =
        m_conversation->info.type == "group"_L1 ? AppRoutes::chatGroupDetail() : AppRoutes::chatSingleDetail();
    QCoro::connect(CustomNavigator::of().pushNamed(route, QVariant::fromValue(*m_conversation)), this,
                   [](const QVariant &) {});
}

// Passes the failed message's own objectId along with its content, so the store can tell which
// message is meant. The success flag is ignored here.
void ChatPageState::resend(const QVariant &message)
{
    if (!m_store || !message.canConvert<MessageModel>() || !m_controller) return;
    const MessageModel resent = message.value<MessageModel>();
    QCoro::connect(m_store->resendMessage(resent.content, m_controller->conversationId(), resent.objectId,
                                          m_controller->toUserId(), resent.userId),
                   this, [](bool) {});
}

// The quote is set before the field is focused, so typing begins with it in place.
void ChatPageState::quote(const QVariant &message)
{
    if (!m_controller) return;
    m_controller->setQmlQuoteTarget(message);
    activateKeyboardInput();
}

void ChatPageState::showNoticeDialog(const QVariant &notice)
{
    if (!m_controller || !notice.canConvert<ConversationNotice>()) return;
    const QPointer self(this);
    // May be called after the screen is gone, hence the guard. The read mark goes into this
    // screen's copy alone; a differing copy from the store later replaces it whole.
    auto onRead = [self](const QString &noticeId) {
        if (!self || !self->m_conversation) return;
        ConversationModel::Changes changes;
        changes.readNoticeId = noticeId;
        self->m_conversation = self->m_conversation->copyWith(changes);
        emit self->changed();
    };
    QCoro::connect(m_controller->showNoticeDialog(notice.value<ConversationNotice>(), onRead), this, [] {});
}

void ChatPageState::showPinnedMessageDialog(const QVariant &message)
{
    if (!m_controller || !message.canConvert<MessageModel>()) return;
    QCoro::connect(m_controller->showPinnedMessageDialog(message.value<MessageModel>()), this, [] {});
}

// Scrolling.

void ChatPageState::handleScroll()
{
    if (!m_controller) return;
    QQuickItem *list = m_controller->messageList();
    const std::optional<qreal> offset = ReversedListScroll::offset(list);
    // No value means the list cannot give an offset now, so nothing is judged or remembered.
    if (!offset) return;
    // The offset grows towards older messages. Moving back to the newest end asks for none, even
    // close to the top.
    if (*offset > m_lastScrollOffset) {
        // Half the viewport, kept within 300 and 600: a height of 800 gives 400, 500 gives 300 and
        // 1400 gives 600. With an extent of 5000 and a threshold of 400, loading starts at offset
        // 4600.
        const qreal threshold = std::clamp(list->height() / 2, kLoadMoreMinDistance, kLoadMoreMaxDistance);
        if (*offset >= ReversedListScroll::maxExtent(list) - threshold) m_controller->requestMoreMessages();
    }
    // The button goes away once the newest end is reached by hand, unless a foreground refresh is
    // holding automatic scrolling back.
    if (!m_controller->suppressAutoScroll() && *offset <= kAtBottomOffset && m_controller->showScrollToBottom()) {
        m_controller->hideScrollToBottom();
        m_controller->scrollToBottom(false);
    }
    m_lastScrollOffset = *offset;
}

// The store's events.

void ChatPageState::subscribeStoreEvents()
{
    // All connections below use one helper object as their context, so deleting it cuts them
    // together when the store changes or the page is disposed.
    delete m_storeEvents;
    m_storeEvents = nullptr;
    if (!m_store) return;
    m_storeEvents = new QObject(this);
    connect(m_store, &ChatProvider::sendMessageError, m_storeEvents, [this](const QString &text) {
        if (isOnScreen()) ThemeExtensions::instance().showErrorSnackBar(this, text);
    });
    connect(m_store, &ChatProvider::sensitiveWarning, m_storeEvents, [this](const QString &text) {
        if (isOnScreen()) ThemeExtensions::instance().showWarningSnackBar(this, text);
    });
    // The signal's text is unused; the person to add again is taken from the open conversation.
    connect(m_store, &ChatProvider::reAddFriendPrompt, m_storeEvents, [this](const QString &) {
        if (!isOnScreen() || !m_conversation || !m_conversation->toUser) return;
        const QString userId = m_conversation->toUser->objectId;
        ContactProvider *contactStore = contacts();
        if (userId.isEmpty() || !contactStore) return;
        QCoro::connect(contactStore->showReAddFriendDialog(this, userId), this, [] {});
    });
    connect(m_store, &ChatProvider::restoreTextInput, m_storeEvents, [this](const QString &text) {
        if (isOnScreen()) restoreText(text);
    });
    connect(m_store, &ChatProvider::editTextInput, m_storeEvents, [this](const QString &text) {
        if (isOnScreen()) editText(text);
    });
}

// Puts a returned text ahead of what was typed since: "a" coming back while the field holds "b"
// gives "a", a line break and "b", with the cursor at position 3.
void ChatPageState::restoreText(const QString &text)
{
    if (!m_textField) return;
    const QString previous = m_textField->property("text").toString();
    const QString restored = previous.isEmpty() ? text : text + u'\n' + previous;
    // Text before cursor, since a cursor cannot stand beyond the end of the current text.
    m_textField->setProperty("text", restored);
    m_textField->setProperty("cursorPosition", restored.size());
}

// Unlike restoreText(), this replaces the field's content and moves the focus there.
void ChatPageState::editText(const QString &text)
{
    if (!m_textField) return;
    m_textField->setProperty("text", text);
    m_textField->setProperty("cursorPosition", text.size());
    focusField(true);
}

// The group call banner.

bool ChatPageState::showsCallBanner() const
{
    // The banner invites the user to join, so it is hidden while the current session is already
    // this conversation's conference.
    if (!m_activeCall) return false;
    const CallStateProvider *calls = callState();
    const std::optional<CallSession> session = calls ? calls->currentSession() : std::nullopt;
    return !(session && session->isConference && session->conversationId == infoId());
}

QString ChatPageState::callBannerText() const
{
    if (!m_activeCall) return {};
    return m_activeCall->isVideoCall() ? u"视频通话进行中"_s : u"语音通话进行中"_s;
}

QCoro::Task<> ChatPageState::loadActiveCall(QString conversationId)
{
    if (conversationId.isEmpty() || !m_store) co_return;
    const QPointer self(this);
    const quint64 generation = m_generation;
    MessageApi &api = m_store->messageApi();
    try {
        auto lookup = api.getActiveCall(conversationId);
        const std::optional<ActiveCallInfo> call = co_await lookup;
        if (!self || self->m_generation != generation || !self->isOnScreen()) co_return;
        // The conference may have ended while the lookup ran; its answer would then bring back a
        // banner that was just taken down.
        if (m_conferenceEnded)
            m_activeCall.reset();
        else
            m_activeCall = call;
        emit changed();
    } catch (...) {
        // Touches no member, so it can run even if the page was destroyed during the wait.
        Logger::warning(u"[ChatPage] 查询进行中会议失败: "_s + errorText(std::current_exception()), kChatPageStateTag);
    }
}

// Three outcomes: the user is in this group's conference, so no banner; not in it and no end
// reported, so the server is asked; or the end was reported, so the banner stays down.
void ChatPageState::refreshActiveCallAfterCallChange()
{
    if (!isOnScreen() || !m_conversation || m_conversation->info.type != "group"_L1) return;
    const CallStateProvider *calls = callState();
    const std::optional<CallSession> session = calls ? calls->currentSession() : std::nullopt;
    const bool inThisConference =
        session && session->isConference &&
        (session->state == CallState::connected || session->state == CallState::reconnecting) &&
        session->conversationId == infoId();
    if (inThisConference) {
        // Being connected disproves an earlier end report. After the user leaves, the lookup may
        // run again and show a conference that others continue.
        m_conferenceEnded = false;
        hideCallBanner();
    } else if (!m_conferenceEnded) {
        QCoro::connect(loadActiveCall(infoId()), this, [] {});
        // Asked at once and again after a delay, so that an answer given too early is corrected.
        scheduleActiveCallRecheck(infoId());
    } else {
        hideCallBanner();
    }
}

// The newest request wins: after three calls in a row the counter is 3, so the timers holding 1
// and 2 return and one lookup is made.
void ChatPageState::scheduleActiveCallRecheck(const QString &conversationId)
{
    if (conversationId.isEmpty()) return;
    const quint64 recheck = ++m_recheckCounter;
    QTimer::singleShot(m_timings.callRecheckDelay, this, [this, recheck, conversationId] {
        if (!isOnScreen() || recheck != m_recheckCounter) return;
        QCoro::connect(loadActiveCall(conversationId), this, [] {});
    });
}

// An empty id is taken to mean any conversation, this one included.
void ChatPageState::handleConferenceEnded(const QString &conversationId)
{
    if (!m_conversation || !(conversationId.isEmpty() || conversationId == infoId())) return;
    if (!isOnScreen()) return;
    // Set even when no banner shows, because a lookup still running reads it before storing its
    // answer.
    m_conferenceEnded = true;
    hideCallBanner();
}

// Emits `changed` only if a banner was there to remove.
void ChatPageState::hideCallBanner()
{
    if (!m_activeCall) return;
    m_activeCall.reset();
    emit changed();
}

void ChatPageState::joinActiveCall()
{
    QCoro::connect(joinActiveCallTask(), this, [] {});
}

QCoro::Task<> ChatPageState::joinActiveCallTask()
{
    // The joining flag turns away a second tap while the first join is still waiting.
    if (!m_activeCall || m_isJoiningCall) co_return;
    const QPointer calls = callState();
    if (!calls) co_return;
    const QPointer self(this);
    // Copied because m_activeCall can be reset while the join runs, for instance when the session
    // becomes connected.
    const ActiveCallInfo call = *m_activeCall;
    m_isJoiningCall = true;
    emit changed();
    try {
        auto join = calls->joinActiveConference(call);
        co_await join;
        if (!self) co_return;
        if (isOnScreen() && m_activeCall) m_activeCall.reset();
    } catch (...) {
        if (!self) co_return;
        const QString text = errorText(std::current_exception());
        Logger::error(u"[ChatPage] 加入会议失败: "_s + text, kChatPageStateTag);
        if (isOnScreen()) ThemeExtensions::instance().showErrorSnackBar(this, u"加入会议失败："_s + text);
    }
    if (!isOnScreen()) co_return;
    m_isJoiningCall = false;
    emit changed();
}

// The foreground refresh.

void ChatPageState::handleAppResumed()
{
    QCoro::connect(refreshOnResume(), this, [] {});
}

QCoro::Task<> ChatPageState::refreshOnResume()
{
    // dispose() leaves the application state connection in place, so a resume can still arrive
    // here afterwards; m_disposed stops it.
    if (!m_conversation || !m_store || m_disposed) co_return;
    const QDateTime now = m_now();
    // secsTo() drops fractions: 2.9 seconds count as 2 and are skipped, 3.0 count as 3 and
    // refresh.
    if (m_lastForegroundRefresh && m_lastForegroundRefresh->secsTo(now) <= kResumeThrottleSeconds) co_return;
    // Stamped before the request, so triggers that come while it runs are throttled as well.
    m_lastForegroundRefresh = now;
    Logger::info(u"[ChatPage] App resumed, refreshing current conversation without scroll"_s, kChatPageStateTag);
    const QPointer self(this);
    // Held locally so that scrolling is released on the same controller that was held back, even
    // if another is set meanwhile.
    const QPointer controller = m_controller;
    const QPointer store = m_store;
    if (controller) controller->setSuppressAutoScroll(true);
    const QString toUserId = m_conversation->toUser ? m_conversation->toUser->objectId : QString();
    try {
        auto refresh = store->refreshConversationOnForeground(infoId(), toUserId);
        co_await refresh;
    } catch (...) {
        Logger::error(u"[ChatPage] Failed to refresh on resume: "_s + errorText(std::current_exception()),
                      kChatPageStateTag);
    }
    // Reached after a failure too, because the handler above does not rethrow; otherwise automatic
    // scrolling would stay off.
    if (self && controller && self->isOnScreen()) controller->setSuppressAutoScroll(false);
}

// Coming back on top.

void ChatPageState::watchNavigator()
{
    // Searches until one navigator is found and then keeps it. Before the item sits in a StackView
    // the loop finds nothing, and a later runOpeningSteps() repeats it.
    if (m_navigator) return;
    // The innermost navigator whose StackView holds an ancestor: that ancestor is the route's page.
    for (QQuickItem *item = this; item; item = item->parentItem()) {
        NavigatorState *navigator = NavigatorState::forStackView(item->parentItem());
        if (!navigator) continue;
        m_navigator = navigator;
        m_routePage = item;
        connect(navigator, &NavigatorState::routesChanged, this, &ChatPageState::handleRoutesChanged);
        // The page may already be listed or covered, and no signal will come for that.
        handleRoutesChanged();
        return;
    }
}

void ChatPageState::handleRoutesChanged()
{
    if (m_disposed || !m_navigator) return;
    const int index = m_navigator->indexOfPage(m_routePage);
    // Popped, or not listed yet.
    if (index < 0) return;
    // Compares positions from the bottom: index 1 at depth 3 is covered, index 1 at depth 2 is on
    // top.
    if (index < m_navigator->depth() - 1) {
        // What it showed until now, before an opener of the page above changes it.
        if (!m_covered) noteOpenConversation();
        m_covered = true;
        return;
    }
    // Goes on only when the page was covered before, and clears the mark in the same step; other
    // route changes at the top do nothing.
    if (!std::exchange(m_covered, false)) return;
    // Once the step that uncovered the screen has ended: closing everything
    // pops it too right after the routes above it.
    QTimer::singleShot(0, this, &ChatPageState::takeBackOpenConversation);
}

// False without a navigator, so a page outside one neither notes nor takes back the open
// conversation.
bool ChatPageState::isTopRoute() const
{
    return m_navigator && m_navigator->indexOfPage(m_routePage) == m_navigator->depth() - 1;
}

// Covered pages count as standing; it is enough to be listed at any depth. Without a navigator,
// being in a window decides.
bool ChatPageState::standsAsRoute() const
{
    if (m_disposed) return false;
    if (!m_navigator) return window() != nullptr;
    return m_navigator->indexOfPage(m_routePage) >= 0;
}

// Remembers that the store once had this conversation open while the page was on top. Once set,
// the first test returns, so a later mismatch cannot clear it.
void ChatPageState::noteOpenConversation()
{
    if (m_hasShownOpen || !m_store || !m_conversation || !isTopRoute()) return;
    m_hasShownOpen = m_store->currentConversationInfoId() == infoId();
}

void ChatPageState::takeBackOpenConversation()
{
    // Opening is the opener's step: a screen whose conversation was never
    // the open one does not open it.
    if (!isOnScreen() || !m_store || !m_conversation || !m_hasShownOpen || !isTopRoute()) return;
    // Typical case: a page above opened another conversation, or closed it and left none open.
    // Either way the store no longer points here and is set back below.
    const std::optional<QString> open = m_store->currentConversationInfoId();
    if (open == infoId()) return;
    // None open and none held: it was deleted meanwhile.
    if (!open && !m_store->getConversation(infoId())) return;
    Logger::info(u"[ChatPage] Back on top, showing its conversation again: "_s + infoId(), kChatPageStateTag);
    m_store->setCurrentConversation(*m_conversation);
}

// The end.

QList<ChatPageState *> &ChatPageState::livePages()
{
    // Created at first use and shared by all pages, so a closing page can see the others.
    static QList<ChatPageState *> pages;
    return pages;
}

// Decides whether a closing page should clear the store's open conversation. The closing page has
// left livePages() by then, so it cannot count itself as still standing.
bool ChatPageState::leavesOpenConversation(const ChatProvider &store, const QString &conversationInfoId)
{
    // Another conversation opened meanwhile, or none open: not this screen's to close.
    if (conversationInfoId.isEmpty() || store.currentConversationInfoId() != conversationInfoId) return false;
    // The same conversation on a screen still standing (opened again over itself) stays open.
    return std::none_of(livePages().cbegin(), livePages().cend(), [&](const ChatPageState *page) {
        return page->standsAsRoute() && page->infoId() == conversationInfoId;
    });
}

// Ends the page once; later calls return. The generation is raised so that waiting coroutines drop
// their results, and the signals are cut before the store is released.
void ChatPageState::dispose()
{
    if (m_disposed) return;
    m_disposed = true;
    livePages().removeAll(this);
    ++m_generation;
    Logger::info(u"ChatPage disposing"_s, kChatPageStateTag);
    disconnect(m_storeConnection);
    delete m_storeEvents;
    m_storeEvents = nullptr;
    for (const QMetaObject::Connection &connection : std::as_const(m_viewTreeConnections))
        disconnect(connection);
    for (const QMetaObject::Connection &connection : std::as_const(m_windowConnections))
        disconnect(connection);
    // After the current frame: the read reports go out and the conversation is no longer viewed.
    if (const QPointer store = m_store) {
        m_store = nullptr;
        // The timer's context is the store, not this page, which may be destroyed before it fires.
        // The id is captured now for the same reason.
        QTimer::singleShot(0, store, [store, shown = infoId()] {
            if (store && leavesOpenConversation(*store, shown)) store->resetCurrentConversation();
        });
    }
    if (m_controller) m_controller->dispose();
}

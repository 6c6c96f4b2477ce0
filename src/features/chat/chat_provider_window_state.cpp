// ChatProvider: whether the app counts as in the background (the main window
// minimised, hidden or unfocused, or the app lifecycle away), what the server
// is told of it and of the open conversation, and the reload on return.
#include "core/services/read_message_store.h"
#include "core/utils/clock.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/websocket/websocket_service.h"
#include "features/chat/chat_provider.h"
#include "platform/platform_error.h"
#include "platform/window_manager.h"

#include <QCoroTimer>
#include <QGuiApplication>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTimer>

#include <array>
#include <functional>

using namespace Qt::StringLiterals;

namespace {
const auto kWindowStateTag = u"ChatProvider"_s;

// Spells the flag out for the log lines, the same way for the window's answers and for the state
// itself.
QString boolText(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

} // namespace

// In a named namespace: coroutine frames hold it, and their fields need types with linkage.
namespace ChatProviderWindowDetail {
// What the window said of itself.
struct WindowSeen
{
    bool minimized = false;
    bool visible = true;

    // Either answer is enough: a minimised window counts as hidden even while it still reports
    // itself visible, and so does one that is not minimised but not shown.
    bool hidden() const { return minimized || !visible; }
    QString text() const { return u"minimized=%1, visible=%2"_s.arg(boolText(minimized), boolText(visible)); }
};
} // namespace ChatProviderWindowDetail
using ChatProviderWindowDetail::WindowSeen;

namespace {

// Asks whether the window is minimised, then whether it is shown; throws
// when the window cannot answer or is gone.
QCoro::Task<WindowSeen> askWindow(QPointer<WindowManager> window)
{
    // A missing window manager is reported as an exception, so that both callers handle it in the
    // same catch block as a question that fails.
    if (!window) throw PlatformError(u"no window manager"_s);
    auto askMinimized = window->isMinimized();
    const bool minimized = co_await askMinimized;
    // The window manager can be destroyed while the first answer is awaited. The QPointer then
    // reads null, and the second question must not be put to it.
    if (!window) throw PlatformError(u"the window manager is gone"_s);
    auto askVisible = window->isVisible();
    const bool visible = co_await askVisible;
    co_return WindowSeen{minimized, visible};
}

// The status travels with the time of its making, in milliseconds since the epoch by the app's own
// clock.
QJsonObject clientStatusFrame(const QString &status)
{
    return {{u"type"_s, u"clientStatus"_s},
            {u"data"_s, QJsonObject{{u"status"_s, status}, {u"timestamp"_s, now().toMSecsSinceEpoch()}}}};
}

// Takes the frame and the log text by value, because the coroutine goes on after the caller has
// returned. A failed send ends here as a log line, so a sender can start it and not wait.
QCoro::Task<> sendFrameLogged(WebSocketService *transport, QJsonObject frame, QString failureLog)
{
    try {
        co_await transport->sendMessage(std::move(frame));
    } catch (const std::exception &error) {
        Logger::error(failureLog + errorText(error), kWindowStateTag);
    }
}
} // namespace

void ChatProvider::initWindowListener()
{
    // Dropping the earlier connections first lets this be called again without one signal being
    // handled twice.
    stopWindowListener();
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_windowConnections.append(
            connect(application, &QGuiApplication::applicationStateChanged, this,
                    [this](Qt::ApplicationState state) { didChangeAppLifecycleState(appLifecycleStateFrom(state)); }));
    }
    WindowManager *window = m_windowManager;
    // Without a window manager only the lifecycle signal is followed, and the timer is not
    // started.
    if (!window) return;
    const auto follow = [this, window](auto signal, WindowEvent event) {
        m_windowConnections.append(connect(window, signal, this, [this, event] { onWindowEvent(event); }));
    };
    follow(&WindowManager::focused, WindowEvent::focus);
    follow(&WindowManager::blurred, WindowEvent::blur);
    follow(&WindowManager::restored, WindowEvent::restore);
    follow(&WindowManager::minimized, WindowEvent::minimize);
    follow(&WindowManager::closeRequested, WindowEvent::close);
    // Asks at once, since the window may already be minimised or hidden and no event would tell of
    // it before the first tick.
    QCoro::connect(checkWindowState(), this, [] {});
    // The timer is made once and reused after a stop, so its timeout stays connected a single
    // time.
    if (!m_windowCheckTimer) {
        m_windowCheckTimer = new QTimer(this);
        connect(m_windowCheckTimer, &QTimer::timeout, this,
                [this] { QCoro::connect(checkWindowState(), this, [] {}); });
    }
    m_windowCheckTimer->start(m_timings.windowCheckInterval);
}

void ChatProvider::stopWindowListener()
{
    // The list is emptied as it is taken, so a second call finds nothing left to disconnect.
    for (const QMetaObject::Connection &connection : std::exchange(m_windowConnections, {}))
        disconnect(connection);
    if (m_windowCheckTimer) m_windowCheckTimer->stop();
}

void ChatProvider::didChangeAppLifecycleState(AppLifecycleState state)
{
    Logger::info(u"[ChatProvider] AppLifecycleState changed: "_s + appLifecycleStateName(state), kWindowStateTag);
    switch (state) {
    case AppLifecycleState::paused:
    case AppLifecycleState::inactive:
    case AppLifecycleState::detached:
        // The window may still be shown while the app is inactive. This flag keeps the periodic
        // check from taking that as a return to the foreground.
        m_backgroundByFocusLoss = true;
        setBackgroundState(true);
        break;
    case AppLifecycleState::resumed:
        // Resuming does not set the foreground by itself: the window's answers decide, and the
        // check leaves alone a background state that is put down to a focus loss.
        QCoro::connect(checkWindowState(), this, [] {});
        break;
    case AppLifecycleState::hidden:
        break;
    }
}

// Turns a window event into the two flags. A blur gives background with the focus loss flag set, a
// minimise or close gives background with it cleared, and a focus or restore clears both.
void ChatProvider::onWindowEvent(WindowEvent event)
{
    // In the order of WindowEvent; on close the tray service hides the window and the app keeps running.
    static const std::array<QString, 5> logs{u"[ChatProvider] Window focus"_s, u"[ChatProvider] Window blur"_s,
                                             u"[ChatProvider] Window restored"_s, u"[ChatProvider] Window minimized"_s,
                                             u"[ChatProvider] Window close requested, hiding to background"_s};
    // The event's number is the index into the texts, so a new event needs its text at the same
    // place; at() throws for a number past the end.
    Logger::info(logs.at(std::size_t(event)), kWindowStateTag);
    // Only a focus loss keeps the app in the background while the window stays shown.
    m_backgroundByFocusLoss = event == WindowEvent::blur;
    const bool background = event != WindowEvent::focus && event != WindowEvent::restore;
    setBackgroundState(background);
    // The state is looked at once more after a short delay, in case it has not stayed in the
    // foreground although the window is shown.
    if (!background) QCoro::connect(verifyWindowForegroundState(), this, [] {});
}

// Brings the state in line with what the window says, for changes that no event announced. With
// the window shown, a background state left by a minimise is lifted, while one left by a blur
// stays, because the focus loss flag is set.
QCoro::Task<> ChatProvider::checkWindowState()
{
    const QPointer self(this);
    const quint64 generation = m_generation;
    if (!m_windowManager) co_return;
    try {
        auto ask = askWindow(m_windowManager);
        const WindowSeen seen = co_await ask;
        // A window event may have moved the state meanwhile: the answers
        // are compared with the state as it is now.
        if (!self || m_disposed || m_generation != generation) co_return;
        if (seen.hidden() && !m_isAppInBackground) {
            Logger::info(u"[ChatProvider] Window state check: detected "_s + seen.text() + u", setting background"_s,
                         kWindowStateTag);
            // The window is really hidden here, not just unfocused. With the flag cleared, a later
            // check that finds it shown may restore the foreground.
            m_backgroundByFocusLoss = false;
            setBackgroundState(true);
        } else if (!seen.hidden() && m_isAppInBackground && !m_backgroundByFocusLoss) {
            Logger::info(u"[ChatProvider] Window state check: window restored from minimize ("_s + seen.text() +
                             u"), restoring foreground"_s,
                         kWindowStateTag);
            setBackgroundState(false);
        }
    } catch (const std::exception &error) {
        Logger::error(u"[ChatProvider] Failed to check window state: "_s + errorText(error), kWindowStateTag);
    }
}

// Second look after a focus or restore event. It can only move the state to the foreground; a
// window found hidden is left as it is for checkWindowState to deal with.
QCoro::Task<> ChatProvider::verifyWindowForegroundState()
{
    const QPointer self(this);
    const quint64 generation = m_generation;
    const QPointer<WindowManager> window = m_windowManager;
    try {
        co_await QCoro::sleepFor(m_timings.windowVerifyDelay);
        // The same test follows both waits, since the provider can be deleted, disposed or moved
        // to another generation during the delay as well as during the questions.
        if (!self || m_disposed || m_generation != generation) co_return;
        auto ask = askWindow(window);
        const WindowSeen seen = co_await ask;
        if (!self || m_disposed || m_generation != generation) co_return;
        if (!m_isAppInBackground || seen.hidden()) co_return;
        Logger::info(u"[ChatProvider] _verifyWindowForegroundState: state mismatch! _isAppInBackground=true but "
                     u"window is restored ("_s +
                         seen.text() + u"). Correcting to foreground."_s,
                     kWindowStateTag);
        m_backgroundByFocusLoss = false;
        setBackgroundState(false);
    } catch (const std::exception &error) {
        Logger::error(u"[ChatProvider] _verifyWindowForegroundState failed: "_s + errorText(error), kWindowStateTag);
    }
}

// Acts on real changes only: a minimise that follows a blur finds the state already set and sends
// nothing again. Going to the background is reported at once, while the return is reported by
// notifyForegroundStatus after a reload.
void ChatProvider::setBackgroundState(bool background)
{
    if (m_isAppInBackground == background) return;
    m_isAppInBackground = background;
    // Raised before notifyForegroundStatus starts, which takes the new number as its own and gives
    // up when it finds another one after a wait.
    ++m_backgroundTransitions;
    Logger::info(u"[ChatProvider] Background state changed: "_s + boolText(background), kWindowStateTag);
    if (!background) {
        QCoro::connect(notifyForegroundStatus(), this, [] {});
        return;
    }
    Logger::info(u"[ChatProvider] Notifying server that app entered background"_s, kWindowStateTag);
    sendStatusFrame(clientStatusFrame(u"background"_s), u"[ChatProvider] Failed to notify background status: "_s);
    // What the user saw before leaving is reported now, not after the quiet period.
    readMessageStore().flush();
    // The withdrawal passes in the background too, because reportConversationView holds back only
    // active reports there.
    if (m_currentConversationInfoId) reportConversationView(false, *m_currentConversationInfoId);
}

// Reloads the list, tells the server of the foreground, refreshes the open conversation and then
// reports it as viewed. A reload that fails ends the run before anything is sent. If the
// transition number was 4 at the start and a minimise makes it 5 during a wait, this run stops
// too.
QCoro::Task<> ChatProvider::notifyForegroundStatus()
{
    const QPointer self(this);
    const quint64 generation = m_generation;
    const quint64 transition = m_backgroundTransitions;
    // A count and not a flag, because leaving and returning quickly can have two reloads under
    // way: it goes 1, 2, then 1 and 0 as they end. The guard lowers it on each way out, exceptions
    // and early returns included.
    ++m_foregroundReloads;
    const QScopeGuard<std::function<void()>> reloadEnded([self] {
        if (self) --self->m_foregroundReloads;
    });
    // Whether this return to the foreground still stands: no sign-out, and
    // no later change of state (back in the background, the server heard so
    // meanwhile; in the foreground again, the later reload reports).
    const std::function<bool()> stillCurrent = [&] {
        // The pointer is tested first, since the members after it must not be read once the
        // provider is gone.
        return self && !m_disposed && m_generation == generation && m_backgroundTransitions == transition;
    };
    auto reload = reloadConversations();
    const bool reloaded = co_await reload;
    if (!stillCurrent()) co_return;
    if (!reloaded) {
        Logger::error(u"[ChatProvider] Failed to load conversations on foreground: the conversation list could not "
                      u"be loaded"_s,
                      kWindowStateTag);
        co_return;
    }
    try {
        Logger::info(u"[ChatProvider] Notifying server that app entered foreground"_s, kWindowStateTag);
        sendStatusFrame(clientStatusFrame(u"foreground"_s),
                        u"[ChatProvider] Failed to refresh foreground messages: "_s);
        // A copy, because the user can open another conversation during the refresh; the
        // comparison at the end needs the one that was open before.
        const std::optional<QString> open = m_currentConversationInfoId;
        if (!open) co_return;
        // A conversation the store has no record of is not refreshed, but it is still reported as
        // viewed below.
        if (const std::optional<ConversationModel> record = getConversation(*open)) {
            Logger::info(u"[ChatProvider] Refreshing current conversation: "_s + *open, kWindowStateTag);
            auto refresh =
                refreshConversationOnForeground(*open, record->toUser ? record->toUser->objectId : QString());
            co_await refresh;
            if (!stillCurrent()) co_return;
        }
        // Only while it is still the open one.
        if (m_currentConversationInfoId == open) reportConversationView(true, *open);
    } catch (const std::exception &error) {
        Logger::error(u"[ChatProvider] Failed to refresh foreground messages: "_s + errorText(error), kWindowStateTag);
    }
}

// Holds the ids in its own frame for as long as the load runs. The user id is empty for a
// conversation without a peer.
QCoro::Task<> ChatProvider::refreshConversationOnForeground(QString conversationInfoId, QString toUserId)
{
    auto load = loadMessages(std::move(conversationInfoId), std::move(toUserId), true);
    co_await load;
}

void ChatProvider::reportConversationView(bool active, const QString &conversationInfoId)
{
    if (conversationInfoId.isEmpty()) return;
    // A conversation behind a hidden or unfocused window is not being viewed.
    if (active && m_isAppInBackground) return;
    sendStatusFrame(
        QJsonObject{{u"type"_s, u"conversationView"_s},
                    {u"data"_s, QJsonObject{{u"conversationId"_s, conversationInfoId}, {u"active"_s, active}}}},
        u"[ChatProvider] Failed to report conversation view: "_s);
}

// Frames are not queued: without a transport, or once disposed, the frame is dropped without a log
// line. Otherwise this returns while the send may still be under way.
void ChatProvider::sendStatusFrame(QJsonObject frame, QString failureLog)
{
    if (!m_transport || m_disposed) return;
    QCoro::connect(sendFrameLogged(m_transport, std::move(frame), std::move(failureLog)), this, [] {});
}

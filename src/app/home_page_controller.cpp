/*
 * Runs the home page from the moment its item first enters a window. start() then finds the shared
 * providers, connects their signals to badge and layout updates, and makes the session manager,
 * whose initialize() is put off until after a frame. Window size changes go to build(), which
 * publishes the new shape at once but moves navigation between the main and the detail navigator a
 * frame later. When the application becomes active again, the manager checks for calls and
 * devices, and reloads the data if the last reload is old enough.
 */
#include "app/home_page_controller.h"

#include "app/home_page_manager.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_key.h"
#include "core/navigation/navigator_state.h"
#include "core/providers/app_providers.h"
#include "core/providers/theme_provider.h"
#include "core/utils/clock.h"
#include "core/utils/logger.h"
#include "features/auth/auth_provider.h"
#include "features/chat/chat_provider.h"
#include "features/contacts/contact_provider.h"
#include "features/office/announcement_notifier.h"
#include "shared/utils/after_next_frame.h"

#include <QGuiApplication>
#include <QMetaEnum>
#include <QQuickWindow>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const auto kHomePageTag = u"HomePage"_s;
constexpr qreal kBottomInsetReduction = 12;

std::function<HomePageManager *(QQuickItem *context)> &managerFactory()
{
    // A local static exists from its first use on, whatever the order of static initialisation;
    // while it is empty, start() makes a normal HomePageManager.
    static std::function<HomePageManager *(QQuickItem *)> factory;
    return factory;
}
} // namespace

HomePageController::HomePageController(QQuickItem *parent)
    : QQuickItem(parent)
    , m_detailNavigatorKey(new NavigatorKey(this))
{
    // The cast gives null under a plain QCoreApplication, which has no application state to
    // follow.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this,
                &HomePageController::handleApplicationStateChanged);
}

HomePageController::~HomePageController()
{
    // Another page may have installed its own key since; only this page's key is taken out, as it
    // is deleted along with this object.
    if (CustomNavigator::navigatorKeyDesktop() == m_detailNavigatorKey)
        CustomNavigator::setNavigatorKeyDesktop(nullptr);
    // As a QObject child the manager is deleted only in the base class destructor; disposing it
    // here ends its timer and subscriptions while this controller is still whole.
    if (m_manager) m_manager->dispose();
}

void HomePageController::setManagerFactoryForTesting(std::function<HomePageManager *(QQuickItem *context)> factory)
{
    managerFactory() = std::move(factory);
}

// ---- Start ----

void HomePageController::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // The window is null when the item leaves a scene, and m_started keeps a later move into a
    // window from connecting everything a second time.
    if (change == ItemSceneChange && value.window && !m_started) start(value.window);
}

void HomePageController::start(QQuickWindow *window)
{
    m_started = true;
    m_window = window;
    AppProviders *providers = AppProviders::of(this);
    if (providers) {
        m_chat = providers->chat();
        m_contacts = providers->contacts();
        m_theme = providers->theme();
        if (m_chat) connect(m_chat, &ChatProvider::changed, this, &HomePageController::badgesChanged);
        if (m_contacts) connect(m_contacts, &ContactProvider::changed, this, &HomePageController::badgesChanged);
        // The friend request badge is counted for the current user, so a change of user must
        // refresh it too.
        if (AuthProvider *auth = providers->auth())
            connect(auth, &AuthProvider::changed, this, &HomePageController::badgesChanged);
        if (m_theme) connect(m_theme, &ThemeProvider::changed, this, &HomePageController::build);
    }
    connect(&AnnouncementNotifier::instance(), &AnnouncementNotifier::hasNewChanged, this,
            &HomePageController::badgesChanged);
    connect(window, &QWindow::widthChanged, this, &HomePageController::build);
    connect(window, &QWindow::heightChanged, this, &HomePageController::build);

    m_manager = managerFactory() ? managerFactory()(this) : new HomePageManager(this);
    // Makes this controller the owner whichever way the manager was made.
    m_manager->setParent(this);
    build();
    afterNextFrame(m_window, this, [this] {
        // The item may have left its window before the frame came; the session is not started
        // then.
        if (isMounted()) QCoro::connect(m_manager->initialize(), this, [] {});
    });
}

// ---- Layout ----

void HomePageController::build()
{
    if (!m_window) return;
    // A square window counts as narrow: 800 by 800 gives false, 801 by 800 gives true.
    const bool landscape = m_window->width() > m_window->height();
    if (m_theme) m_theme->setLandscape(landscape);
    if (landscape != m_landscape) {
        m_landscape = landscape;
        emit landscapeChanged();
    }
    // Compares with the layout in force and not with the previous shape, so a window turned back
    // before the switch needs no second one. While a switch is pending, further resizes only
    // update m_landscape, which the pending callback reads.
    if (m_landscape == m_wideLayoutActive || m_transitionPending) return;

    // The frame that first shows the new layout still routes pushes as before.
    m_transitionPending = true;
    afterNextFrame(m_window, this, [this] {
        m_transitionPending = false;
        // Decided anew after the frame: a window that went from wide to narrow and back in the
        // meantime finds both values equal and keeps its open pages.
        if (!isMounted() || m_landscape == m_wideLayoutActive) return;
        if (m_landscape) {
            // Pages opened over the home page in the narrow layout close.
            CustomNavigator::of().popAll();
            m_wideLayoutActive = true;
            // Installed after popAll() here and removed before it in the other branch, so in both
            // directions the pop runs without this page's detail navigator installed.
            CustomNavigator::setNavigatorKeyDesktop(m_detailNavigatorKey);
        } else {
            m_wideLayoutActive = false;
            // Only this page's own key is removed; one installed by someone else stays.
            if (CustomNavigator::navigatorKeyDesktop() == m_detailNavigatorKey)
                CustomNavigator::setNavigatorKeyDesktop(nullptr);
            CustomNavigator::of().popAll();
        }
        emit wideLayoutActiveChanged();
    });
}

void HomePageController::dragDivider(qreal delta)
{
    // From 250, a delta of 400 would give 650 and is held at 600. Dragging on at the limit leaves
    // the width equal, so no signal is sent.
    const qreal width = std::clamp(m_listPanelWidth + delta, kMinListPanelWidth, kMaxListPanelWidth);
    if (qFuzzyCompare(width, m_listPanelWidth)) return;
    m_listPanelWidth = width;
    emit listPanelWidthChanged();
}

qreal HomePageController::bottomOffset(qreal bottomInset)
{
    // Also keeps the clamp below valid, as its upper bound must not be less than 0.
    if (bottomInset <= 0) return 0;
    // An inset of 34 gives 22; one of 8 would give -4 and is raised to 0.
    return std::clamp(bottomInset - kBottomInsetReduction, qreal(0), bottomInset);
}

// ---- Tabs and badges ----

void HomePageController::onNavTap(int index)
{
    if (index != m_selectedTab) {
        m_selectedTab = index;
        emit selectedTabChanged();
    }
    // There is no state while no navigator uses the key, and then there is nothing to pop.
    if (NavigatorState *detail = m_detailNavigatorKey->currentState()) {
        // Stops when canPop() says no, which leaves the panel's first page in place.
        while (detail->canPop())
            detail->pop();
    }
    if (m_manager) m_manager->tryReconnectWebSocketIfNeeded();
}

int HomePageController::unreadMessageCount() const
{
    return m_chat ? m_chat->getTotalUnreadCount() : 0;
}

int HomePageController::unreadFriendRequestCount() const
{
    if (!m_contacts) return 0;
    AppProviders *providers = AppProviders::of(this);
    AuthProvider *auth = providers ? providers->auth() : nullptr;
    // Signed out, the count is asked for with an empty user id.
    const QString userId = auth && auth->currentUser() ? auth->currentUser()->objectId : QString();
    return m_contacts->unreadFriendRequestCount(userId);
}

bool HomePageController::hasNewAnnouncement() const
{
    return AnnouncementNotifier::instance().hasNew();
}

// ---- Returns to the foreground ----

void HomePageController::handleApplicationStateChanged(Qt::ApplicationState state)
{
    Logger::info(u"App lifecycle state changed: "_s +
                     QString::fromLatin1(QMetaEnum::fromType<Qt::ApplicationState>().valueToKey(state)),
                 kHomePageTag);
    if (state != Qt::ApplicationActive || !m_manager) return;

    const QDateTime current = now();
    // Without an earlier reload the full interval is taken as elapsed, so the first activation
    // reloads. With the default of 180000 ms, a return after 179999 ms is skipped and one after
    // 180000 ms is not.
    const qint64 sinceMs = m_lastReload ? m_lastReload->msecsTo(current) : m_timings.resumeReloadInterval.count();
    // Invitations and devices come before the interval check, so they are looked at on each
    // return, including those that skip the reload.
    QCoro::connect(m_manager->checkPendingCallInvites(), this, [] {});
    m_manager->refreshDeviceList();
    if (sinceMs < m_timings.resumeReloadInterval.count()) {
        Logger::info(u"Skipping reload, last reload %1s ago"_s.arg(sinceMs / 1000), kHomePageTag);
        return;
    }
    // Stamped at the start of the reload, so a quick second return does not start another while
    // this one runs, whatever its outcome.
    m_lastReload = current;
    QCoro::connect(m_manager->reloadData(), this, [] {});
}

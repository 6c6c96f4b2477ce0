#pragma once

#include <QDateTime>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

class AnnouncementNotifier;
class ChatProvider;
class ContactProvider;
class HomePageManager;
class NavigatorKey;
class ThemeProvider;

struct HomePageTimings
{
    // A return to the foreground reloads the session's data at most this often.
    std::chrono::milliseconds resumeReloadInterval{180000};
};

// The home page's state behind its view: the selected tab and its badges,
// the layout (wide when the window is wider than high: rail, resizable list
// panel and a detail panel with a navigator of its own; narrow otherwise),
// the switch between the two after the frame that first saw the new shape,
// the tab taps, and the page's session manager with the application's
// returns to the foreground.
class HomePageController : public QQuickItem
{
    Q_OBJECT
    Q_MOC_INCLUDE("core/navigation/navigator_key.h")
    QML_ELEMENT
    Q_PROPERTY(int selectedTab READ selectedTab NOTIFY selectedTabChanged)
    // The window is wider than high: the page draws the wide layout.
    Q_PROPERTY(bool landscape READ landscape NOTIFY landscapeChanged)
    // The detail panel's navigator key is installed: pushes land in the panel.
    Q_PROPERTY(bool wideLayoutActive READ wideLayoutActive NOTIFY wideLayoutActiveChanged)
    Q_PROPERTY(qreal listPanelWidth READ listPanelWidth NOTIFY listPanelWidthChanged)
    Q_PROPERTY(NavigatorKey *detailNavigatorKey READ detailNavigatorKey CONSTANT)
    Q_PROPERTY(int unreadMessageCount READ unreadMessageCount NOTIFY badgesChanged)
    Q_PROPERTY(int unreadFriendRequestCount READ unreadFriendRequestCount NOTIFY badgesChanged)
    Q_PROPERTY(bool hasNewAnnouncement READ hasNewAnnouncement NOTIFY badgesChanged)

public:
    static constexpr qreal kMinListPanelWidth = 200;
    static constexpr qreal kMaxListPanelWidth = 600;
    static constexpr qreal kDefaultListPanelWidth = 250;

    explicit HomePageController(QQuickItem *parent = nullptr);
    ~HomePageController() override;

    int selectedTab() const { return m_selectedTab; }
    bool landscape() const { return m_landscape; }
    bool wideLayoutActive() const { return m_wideLayoutActive; }
    qreal listPanelWidth() const { return m_listPanelWidth; }
    NavigatorKey *detailNavigatorKey() const { return m_detailNavigatorKey; }
    int unreadMessageCount() const;
    int unreadFriendRequestCount() const;
    bool hasNewAnnouncement() const;

    HomePageManager *manager() const { return m_manager; }
    // Makes the managers of later pages (tests: over their own services).
    static void setManagerFactoryForTesting(std::function<HomePageManager *(QQuickItem *context)> factory);
    void setTimings(HomePageTimings timings) { m_timings = timings; }

    // Selects the tab and pops the detail panel back to its blank page, also
    // for the tab already selected; then reconnects the socket if it is down.
    Q_INVOKABLE void onNavTap(int index);
    // The divider moved by `delta`: the list panel keeps within 200..600.
    Q_INVOKABLE void dragDivider(qreal delta);
    // The narrow layout's distance of the tab bar from the window's bottom for
    // a bottom safe-area inset.
    Q_INVOKABLE static qreal bottomOffset(qreal bottomInset);

    // The application's state changed; only becoming active acts.
    void handleApplicationStateChanged(Qt::ApplicationState state);

signals:
    void selectedTabChanged();
    void landscapeChanged();
    void wideLayoutActiveChanged();
    void listPanelWidthChanged();
    void badgesChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void start(QQuickWindow *window);
    void build();
    bool isMounted() const { return window() != nullptr; }

    HomePageTimings m_timings;
    HomePageManager *m_manager = nullptr;
    NavigatorKey *m_detailNavigatorKey;
    QPointer<QQuickWindow> m_window;
    QPointer<ChatProvider> m_chat;
    QPointer<ContactProvider> m_contacts;
    QPointer<ThemeProvider> m_theme;
    int m_selectedTab = 0;
    bool m_landscape = false;
    bool m_wideLayoutActive = false;
    // A layout switch waits for the next frame; one at a time.
    bool m_transitionPending = false;
    qreal m_listPanelWidth = kDefaultListPanelWidth;
    std::optional<QDateTime> m_lastReload;
    bool m_started = false;
};

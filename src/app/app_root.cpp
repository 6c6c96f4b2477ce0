/*
 * Builds the table of provider factories and ties the resulting providers to the QML root object.
 * A replaceable source function supplies the table when an AppRoot is constructed; classBegin()
 * then installs the providers on the QML engine, and the accessors forward to them. Window changes
 * and picture-in-picture events update the object's own state, while the window's shape is passed
 * on to the theme.
 */
#include "app/app_root.h"

#include "app/tap_unfocus_filter.h"
#include "core/providers/app_providers.h"
#include "core/providers/device_provider.h"
#include "core/providers/theme_provider.h"
#include "core/providers/websocket_provider.h"
#include "core/services/communication_service.h"
#include "core/services/system_pip.h"
#include "core/utils/websocket/websocket_service.h"
#include "features/auth/auth_provider.h"
#include "features/bookmark/bookmark_capability_provider.h"
#include "features/bookmark/bookmark_inbox_provider.h"
#include "features/bookmark/bookmark_provider.h"
#include "features/bookmark/bookmark_share_provider.h"
#include "features/chat/chat_provider.h"
#include "features/contacts/contact_provider.h"
#include "features/crm/crm_capability_provider.h"
#include "features/crm/crm_company_provider.h"
#include "features/crm/crm_customer_provider.h"
#include "features/crm/crm_dashboard_provider.h"
#include "features/crm/crm_draft_provider.h"
#include "features/crm/crm_lead_provider.h"
#include "features/crm/crm_offline_provider.h"
#include "features/crm/crm_opportunity_provider.h"
#include "features/crm/crm_visit_provider.h"
#include "features/office/announcement_provider.h"
#include "features/office/notification_provider.h"
#include "features/webrtc/call_state_provider.h"
#include "platform/qt_window_manager.h"

#include <QQmlEngine>
#include <QQuickWindow>

namespace {
// A function-local static is built on first use, so the source can be replaced at any point
// without depending on the order of static initialisation. It is returned by reference because
// setFactoriesSource() assigns to it.
AppRoot::FactoriesSource &factoriesSource()
{
    static AppRoot::FactoriesSource source = &AppRoot::processFactories;
    return source;
}

// A provider that needs nothing but its owner.
template <typename T>
std::function<T *(QObject *)> plainConstruction()
{
    return [](QObject *owner) { return new T(owner); };
}
} // namespace

// The double call first fetches the source and then runs it. This happens once per AppRoot, so a
// source set later affects only roots constructed afterwards.
AppRoot::AppRoot(QObject *parent)
    : QObject(parent)
    , m_providers(std::make_unique<AppProviders>(factoriesSource()()))
{
    // Kept for the root view's life; the connection goes with it.
    connect(&SystemPip::instance(), &SystemPip::events, this, [this](const SystemPipEvent &event) {
        // Repeated events with the same state change nothing.
        if (event.isActive == m_systemPipActive) return;
        m_systemPipActive = event.isActive;
        // A video in a system window would ask for the main view to be covered;
        // nothing here covers it, so the flag is all there is to keep.
    });
}

// Defined here because the unique_ptr members need the complete types of AppProviders and
// TapUnfocusFilter, which the header only declares.
AppRoot::~AppRoot() = default;

void AppRoot::setFactoriesSource(FactoriesSource source)
{
    // An empty function restores the process's own factories, so the stored source can be called
    // without a check.
    factoriesSource() = source ? std::move(source) : FactoriesSource(&AppRoot::processFactories);
}

AppProviderFactories AppRoot::processFactories()
{
    AppProviderFactories factories;
    factories.auth = [](QObject *owner) { return new AuthProvider(AuthProviderServices::process(), {}, owner); };
    factories.chat = [](QObject *owner) {
        auto *chat = new ChatProvider(owner);
        // The root view's window, attached to the shared window layer at start-up.
        chat->setWindowManager(&QtWindowManager::shared());
        return chat;
    };
    factories.contacts = plainConstruction<ContactProvider>();
    // Returns the process-wide instance and ignores the owner, unlike the factories that construct
    // a new object. Its init() is started but not awaited, so a caller may hold the theme before
    // init() has finished; the empty callback only satisfies QCoro::connect.
    factories.theme = [](QObject *) {
        ThemeProvider *theme = &ThemeProvider::instance();
        QCoro::connect(theme->init(), theme, [] {});
        return theme;
    };
    factories.webSocket = [](QObject *owner) {
        return new WebSocketProvider(CommunicationService::instance(), WebSocketService::instance(), owner);
    };
    // Also a process-wide instance, so the root must not be treated as its parent.
    factories.devices = [](QObject *) { return &DeviceProvider::instance(); };
    factories.announcements = plainConstruction<AnnouncementProvider>();
    factories.notifications = plainConstruction<NotificationProvider>();
    factories.bookmarks = plainConstruction<BookmarkProvider>();
    factories.bookmarkInbox = plainConstruction<BookmarkInboxProvider>();
    factories.bookmarkShare = plainConstruction<BookmarkShareProvider>();
    factories.bookmarkCapability = plainConstruction<BookmarkCapabilityProvider>();
    factories.crmCapability = plainConstruction<CrmCapabilityProvider>();
    factories.crmCustomer = plainConstruction<CrmCustomerProvider>();
    factories.crmCompany = plainConstruction<CrmCompanyProvider>();
    factories.crmVisit = plainConstruction<CrmVisitProvider>();
    factories.crmLead = plainConstruction<CrmLeadProvider>();
    factories.crmOffline = plainConstruction<CrmOfflineProvider>();
    // Auto-flush begins when the provider is created, so until something looks it up no drafts are
    // flushed by it.
    factories.crmDraft = [](QObject *owner) {
        auto *drafts = new CrmDraftProvider(owner);
        drafts->startAutoFlush();
        return drafts;
    };
    factories.crmOpportunity = plainConstruction<CrmOpportunityProvider>();
    factories.crmDashboard = plainConstruction<CrmDashboardProvider>();
    factories.callState = plainConstruction<CallStateProvider>();
    return factories;
}

ThemeProvider *AppRoot::theme()
{
    return m_providers->theme();
}

AuthProvider *AppRoot::auth()
{
    return m_providers->auth();
}

CallStateProvider *AppRoot::callState()
{
    return m_providers->callState();
}

void AppRoot::updateLandscape(qreal width, qreal height)
{
    // A square window, say 800 by 800, passes false. The theme is checked because a factory table
    // may yield none.
    if (ThemeProvider *theme = m_providers->theme()) theme->setLandscape(width > height);
}

QQuickWindow *AppRoot::window() const
{
    // Null until a window is set, and again once that window is destroyed, as m_window is a
    // QPointer.
    return m_window;
}

void AppRoot::setWindow(QQuickWindow *window)
{
    if (m_window == window) return;
    m_window = window;
    // Each window gets a filter of its own; the assignment destroys the one made for the previous
    // window, and a null window leaves none.
    m_tapUnfocus = window ? std::make_unique<TapUnfocusFilter>(window) : nullptr;
    emit windowChanged();
}

void AppRoot::classBegin()
{
    // The engine is not yet known in the constructor. QML calls classBegin() before it evaluates
    // the object's bindings, so the providers are installed by the time those look them up.
    m_providers->install(qmlEngine(this));
}

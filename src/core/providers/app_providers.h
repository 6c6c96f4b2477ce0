#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class AnnouncementProvider;
class AuthProvider;
class BookmarkCapabilityProvider;
class BookmarkInboxProvider;
class BookmarkProvider;
class BookmarkShareProvider;
class CallStateProvider;
class ChatProvider;
class ContactProvider;
class CrmCapabilityProvider;
class CrmCompanyProvider;
class CrmCustomerProvider;
class CrmDashboardProvider;
class CrmDraftProvider;
class CrmLeadProvider;
class CrmOfflineProvider;
class CrmOpportunityProvider;
class CrmVisitProvider;
class DeviceProvider;
class NotificationProvider;
class QQmlEngine;
class QQuickItem;
class ThemeProvider;
class WebSocketProvider;

// The 22 app-wide providers, in their nesting order (the first outermost):
// X(type, name) for each.
#define BREVANT_APP_PROVIDERS(X)                                                                                       \
    X(AuthProvider, auth)                                                                                              \
    X(ChatProvider, chat)                                                                                              \
    X(ContactProvider, contacts)                                                                                       \
    X(ThemeProvider, theme)                                                                                            \
    X(WebSocketProvider, webSocket)                                                                                    \
    X(DeviceProvider, devices)                                                                                         \
    X(AnnouncementProvider, announcements)                                                                             \
    X(NotificationProvider, notifications)                                                                             \
    X(BookmarkProvider, bookmarks)                                                                                     \
    X(BookmarkInboxProvider, bookmarkInbox)                                                                            \
    X(BookmarkShareProvider, bookmarkShare)                                                                            \
    X(BookmarkCapabilityProvider, bookmarkCapability)                                                                  \
    X(CrmCapabilityProvider, crmCapability)                                                                            \
    X(CrmCustomerProvider, crmCustomer)                                                                                \
    X(CrmCompanyProvider, crmCompany)                                                                                  \
    X(CrmVisitProvider, crmVisit)                                                                                      \
    X(CrmLeadProvider, crmLead)                                                                                        \
    X(CrmOfflineProvider, crmOffline)                                                                                  \
    X(CrmDraftProvider, crmDraft)                                                                                      \
    X(CrmOpportunityProvider, crmOpportunity)                                                                          \
    X(CrmDashboardProvider, crmDashboard)                                                                              \
    X(CallStateProvider, callState)

// The app-wide providers that exist; an absent one is null.
struct AppProviderSet
{
#define BREVANT_PROVIDER_POINTER(Type, name) Type *name = nullptr;
    BREVANT_APP_PROVIDERS(BREVANT_PROVIDER_POINTER)
#undef BREVANT_PROVIDER_POINTER
};

// How each provider comes into being. A factory gets the registry as owner:
// what it parents to the owner goes with the registry; what it returns
// unparented (a process instance) stays.
struct AppProviderFactories
{
#define BREVANT_PROVIDER_FACTORY(Type, name) std::function<Type *(QObject * owner)> name;
    BREVANT_APP_PROVIDERS(BREVANT_PROVIDER_FACTORY)
#undef BREVANT_PROVIDER_FACTORY
};

// The app-wide state providers of one view tree, and where code that holds a
// view context (a QQuickItem of the view tree) finds them: the root view
// installs its registry for its QML engine, and every item that engine
// created leads to it.
//
// Made over factories, each provider is created the first time something
// looks it up and disposed with the registry, in the reverse of the nesting
// order. Made over a set (tests), it holds that set and creates nothing.
class AppProviders : public QObject
{
    Q_OBJECT

public:
    explicit AppProviders(AppProviderSet providers, QObject *parent = nullptr);
    explicit AppProviders(AppProviderFactories factories, QObject *parent = nullptr);
    ~AppProviders() override;

    // The providers that exist now; looks nothing up.
    const AppProviderSet &providers() const { return m_providers; }

    // Each looks its provider up: made on the first lookup, null when there
    // is neither a provider nor a factory for it.
#define BREVANT_PROVIDER_LOOKUP(Type, name) Type *name();
    BREVANT_APP_PROVIDERS(BREVANT_PROVIDER_LOOKUP)
#undef BREVANT_PROVIDER_LOOKUP

    // Makes this registry the one of `engine`'s items, replacing an earlier one.
    void install(QQmlEngine *engine);

    // The registry of the engine that created `context`; none for no context,
    // an item no engine made, or an engine without a registry.
    static AppProviders *of(const QQuickItem *context);
    static AppProviders *forEngine(const QQmlEngine *engine);

signals:
    // A provider came into being through a lookup; `name` as in the list above.
    void created(const QString &name);

private:
    enum class Entry {
#define BREVANT_PROVIDER_ENTRY(Type, name) name,
        BREVANT_APP_PROVIDERS(BREVANT_PROVIDER_ENTRY)
#undef BREVANT_PROVIDER_ENTRY
    };
    struct Made
    {
        Entry entry;
        QPointer<QObject> provider;
    };

    template <typename T>
    T *lookup(T *&slot, const std::function<T *(QObject *)> &factory, Entry entry, const char *name);

    AppProviderSet m_providers;
    AppProviderFactories m_factories;
    // What the lookups made, in the order they made it.
    QList<Made> m_made;
};

#pragma once

#include <QObject>
#include <QPointer>

class AuthProvider;
class CallStateProvider;
class ChatProvider;
class ContactProvider;
class CrmCapabilityProvider;
class CrmCompanyProvider;
class CrmCustomerProvider;
class CrmDashboardProvider;
class CrmDraftProvider;
class CrmLeadProvider;
class CrmOpportunityProvider;
class CrmVisitProvider;
class DeviceProvider;
class QQmlEngine;
class QQuickItem;

// The app-wide state providers of one view tree. The set is not owned here:
// the root view owns the providers; an absent one is null.
struct AppProviderSet
{
    AuthProvider *auth = nullptr;
    ChatProvider *chat = nullptr;
    ContactProvider *contacts = nullptr;
    CallStateProvider *callState = nullptr;
    DeviceProvider *devices = nullptr;
    CrmCapabilityProvider *crmCapability = nullptr;
    CrmCustomerProvider *crmCustomer = nullptr;
    CrmCompanyProvider *crmCompany = nullptr;
    CrmVisitProvider *crmVisit = nullptr;
    CrmLeadProvider *crmLead = nullptr;
    CrmDraftProvider *crmDraft = nullptr;
    CrmOpportunityProvider *crmOpportunity = nullptr;
    CrmDashboardProvider *crmDashboard = nullptr;
};

// Where code that holds a view context (a QQuickItem of the view tree) finds
// the app-wide providers: the root view installs its registry for its QML
// engine, and every item that engine created leads to it. Tests install one
// holding their own stores.
class AppProviders : public QObject
{
    Q_OBJECT

public:
    explicit AppProviders(AppProviderSet providers, QObject *parent = nullptr);
    ~AppProviders() override;

    const AppProviderSet &providers() const { return m_providers; }

    // Makes this registry the one of `engine`'s items, replacing an earlier one.
    void install(QQmlEngine *engine);

    // The registry of the engine that created `context`; none for no context,
    // an item no engine made, or an engine without a registry.
    static AppProviders *of(const QQuickItem *context);
    static AppProviders *forEngine(const QQmlEngine *engine);

private:
    AppProviderSet m_providers;
};

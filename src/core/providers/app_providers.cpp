/*
 * Creates the app-wide providers on first lookup and maps each QML engine to the registry that
 * serves its items. A lookup returns the filled slot, or else calls the factory, records what it
 * made and announces it; the destructor uses that record to delete what the registry owns. The
 * engine map is one static shared by all registries, and an entry leaves it when either its engine
 * or its registry is destroyed.
 */
#include "core/providers/app_providers.h"

#include "core/providers/device_provider.h"
#include "core/providers/theme_provider.h"
#include "core/providers/websocket_provider.h"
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

#include <QHash>
#include <QQmlEngine>
#include <QQuickItem>

#include <algorithm>

namespace {
// One registry per engine; an entry goes with its engine, and a registry
// destroyed first leaves a null pointer behind.
QHash<const QQmlEngine *, QPointer<AppProviders>> &registries()
{
    static QHash<const QQmlEngine *, QPointer<AppProviders>> map;
    return map;
}
} // namespace

AppProviders::AppProviders(AppProviderSet providers, QObject *parent)
    : QObject(parent)
    , m_providers(providers)
{
}

AppProviders::AppProviders(AppProviderFactories factories, QObject *parent)
    : QObject(parent)
    , m_factories(std::move(factories))
{
}

AppProviders::~AppProviders()
{
    // The guarded pointers still match here, because they are cleared later, in the QObject
    // destructor.
    registries().removeIf([this](const auto &entry) { return entry.value() == this; });
    // What this registry made goes in the reverse of the nesting order;
    // process instances stay.
    std::ranges::sort(m_made, std::ranges::greater{}, &Made::entry);
    // If chat (1) was made first and auth (0) after it, the sort still puts chat ahead, so chat is
    // deleted while auth exists.
    for (const Made &made : std::as_const(m_made)) {
        if (made.provider && made.provider->parent() == this) delete made.provider.data();
    }
}

template <typename T>
T *AppProviders::lookup(T *&slot, const std::function<T *(QObject *)> &factory, Entry entry, const char *name)
{
    if (slot || !factory) return slot;
    slot = factory(this);
    // A null from the factory is not remembered, so the next lookup calls the factory again.
    if (slot) {
        m_made.append({entry, slot});
        // A provider deleted elsewhere is looked up as absent, not as a dangling pointer.
        connect(slot, &QObject::destroyed, this, [&slot] { slot = nullptr; });
        emit created(QString::fromLatin1(name));
    }
    return slot;
}

// For auth, this defines auth() over m_providers.auth, m_factories.auth, Entry::auth and the text
// "auth".
#define BREVANT_PROVIDER_LOOKUP_DEFINITION(Type, name)                                                                 \
    Type *AppProviders::name()                                                                                         \
    {                                                                                                                  \
        return lookup<Type>(m_providers.name, m_factories.name, Entry::name, #name);                                   \
    }
BREVANT_APP_PROVIDERS(BREVANT_PROVIDER_LOOKUP_DEFINITION)
#undef BREVANT_PROVIDER_LOOKUP_DEFINITION

void AppProviders::install(QQmlEngine *engine)
{
    if (!engine) return;
    // A replacing registry relies on the handler connected for the existing entry. The handler
    // uses the engine's address just as a key, and without it a later engine at the same address
    // could find the old registry.
    if (!registries().contains(engine)) {
        QObject::connect(engine, &QObject::destroyed, engine, [engine] { registries().remove(engine); });
    }
    registries().insert(engine, this);
}

AppProviders *AppProviders::of(const QQuickItem *context)
{
    return context ? forEngine(qmlEngine(context)) : nullptr;
}

AppProviders *AppProviders::forEngine(const QQmlEngine *engine)
{
    return engine ? registries().value(engine).data() : nullptr;
}

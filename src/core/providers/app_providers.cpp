#include "core/providers/app_providers.h"

#include <QHash>
#include <QQmlEngine>
#include <QQuickItem>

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

AppProviders::~AppProviders()
{
    registries().removeIf([this](const auto &entry) { return entry.value() == this; });
}

void AppProviders::install(QQmlEngine *engine)
{
    if (!engine) return;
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

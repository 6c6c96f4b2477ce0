/*
 * Fetches the device list through the user API and keeps it, with one running load shared by
 * concurrent callers. Those who arrive during a load request another one and wait until that has
 * ended too. Clearing and removing change the local list without calling the API.
 */
#include "core/providers/device_provider.h"

#include "core/api/user_api.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/shared_result.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>

using namespace Qt::StringLiterals;

namespace {
const auto kDeviceProviderTag = u"DeviceProvider"_s;
} // namespace

DeviceProvider::DeviceProvider(UserApi &api, QObject *parent)
    : QObject(parent)
    , m_api(api)
{
}

DeviceProvider::~DeviceProvider()
{
    // Callers waiting on a load of this provider must not hang.
    if (m_runningLoad) m_runningLoad->finish();
}

DeviceProvider &DeviceProvider::instance()
{
    static DeviceProvider provider(UserApi::instance());
    return provider;
}

DeviceProvider *DeviceProvider::create(QQmlEngine *, QJSEngine *)
{
    DeviceProvider *provider = &instance();
    // The instance is a static object, so the QML engine must never delete it.
    QJSEngine::setObjectOwnership(provider, QJSEngine::CppOwnership);
    return provider;
}

QCoro::Task<> DeviceProvider::loadDevices()
{
    if (m_runningLoad) {
        m_reloadRequested = true;
        // The local copy keeps the result alive, since load() resets the member before waiters are
        // released.
        const auto running = m_runningLoad;
        co_await *running;
        co_return;
    }
    const auto running = std::make_shared<SharedResult<void>>();
    m_runningLoad = running;
    co_await load();
    running->finish();
}

QCoro::Task<> DeviceProvider::load()
{
    QPointer self(this);
    emit changed();

    std::optional<QList<DeviceModel>> devices;
    QString failure;
    try {
        devices = co_await m_api.getDeviceList();
    } catch (const std::exception &error) {
        failure = errorText(error);
    } catch (...) {
        failure = u"unknown error"_s;
    }
    if (!self) co_return;

    // A failed load leaves the previous list in place.
    if (devices)
        m_devices = std::move(*devices);
    else
        Logger::error(u"Failed to load devices: "_s + failure, kDeviceProviderTag);
    // This must come before the reload: otherwise loadDevices() would wait on the very load it is
    // called from and never return.
    m_runningLoad.reset();
    emit changed();

    // Three calls during one load set the same flag, so they cause one reload.
    if (m_reloadRequested) {
        m_reloadRequested = false;
        co_await loadDevices();
    }
}

void DeviceProvider::clearDevices()
{
    m_devices.clear();
    emit changed();
}

void DeviceProvider::removeDevice(const QString &deviceId)
{
    m_devices.removeIf([&](const DeviceModel &device) { return device.objectId == deviceId; });
    emit changed();
}

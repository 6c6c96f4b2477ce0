#pragma once

#include "core/models/device_model.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QJSEngine;
class QQmlEngine;
class UserApi;
template <typename T>
class SharedResult;

// The devices on which the signed-in account is logged in, as last loaded.
// Loads never overlap: calls made while one runs wait for it, and together
// cause exactly one more load after it.
class DeviceProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int deviceCount READ deviceCount NOTIFY changed)
    Q_PROPERTY(bool shouldShowMultiDeviceHint READ shouldShowMultiDeviceHint NOTIFY changed)

public:
    explicit DeviceProvider(UserApi &api, QObject *parent = nullptr);
    ~DeviceProvider() override;

    // The process instance, over UserApi::instance().
    static DeviceProvider &instance();
    // The process instance for QML; C++ keeps ownership.
    static DeviceProvider *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    const QList<DeviceModel> &devices() const { return m_devices; }
    int deviceCount() const { return int(m_devices.size()); }
    bool shouldShowMultiDeviceHint() const { return m_devices.size() > 1; }

    // Returns when the load it started or joined has finished, including the
    // one further load that calls made during it asked for. Never throws: a
    // failed load is logged and keeps the previous list.
    QCoro::Task<> loadDevices();
    Q_INVOKABLE void clearDevices();
    // Removes every device with this objectId; listeners hear of it even when none matched.
    Q_INVOKABLE void removeDevice(const QString &deviceId);

signals:
    void changed();

private:
    QCoro::Task<> load();

    UserApi &m_api;
    QList<DeviceModel> m_devices;
    std::shared_ptr<SharedResult<void>> m_runningLoad;
    bool m_reloadRequested = false;
};

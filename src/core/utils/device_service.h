#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

class StorageService;

// This installation's device id and the device description that sign-in, the
// login check, the WebSocket address and CRM visits send to the server.
class DeviceService
{
public:
    // The platform every description names. The server treats desktop clients
    // by this value, so it stays "windows" on every desktop OS.
    static constexpr auto kPlatform = "windows";
    // Named when the OS gives no product name.
    static constexpr auto kUnknownPlatform = "unknown";
    // Preference entry of the device id (the sign-in also stores the server's device key there).
    static constexpr auto kDeviceIdEntry = "device_id";

    // `productName` reports the OS product name, empty when it cannot be told;
    // by default QSysInfo::prettyProductName().
    explicit DeviceService(StorageService &storage, std::function<QString()> productName = {});

    // The process instance, over StorageService::instance().
    static DeviceService &instance();

    // The stored device id, or a new UUID stored in its place when the entry
    // is missing or empty. Never waits. Throws StorageError when the
    // preferences refuse the new id.
    QString getDeviceId();
    // {"platform", "name", "key", "jpushRegistrationId"}, built once and kept
    // for the process even when the device id changes later.
    QJsonObject getDeviceInfo();
    bool isCurrentDevice(const QString &key);
    // Forgets the held device id (sign-out); the description stays.
    void clearCache();

private:
    StorageService &m_storage;
    std::function<QString()> m_productName;
    std::optional<QString> m_deviceId;
    std::optional<QJsonObject> m_deviceInfo;
};

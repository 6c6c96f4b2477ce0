/*
 * Supplies a device id and a JSON description, each cached after its first use. The id comes from
 * the preferences or is generated and stored there; the description takes its key from getDeviceId
 * when first built.
 */
#include "core/utils/device_service.h"

#include "core/utils/logger.h"
#include "core/utils/storage_service.h"

#include <QSysInfo>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {
const QString kDeviceServiceTag = u"DeviceService"_s;
} // namespace

// An empty std::function tests as false, which selects the QSysInfo default.
DeviceService::DeviceService(StorageService &storage, std::function<QString()> productName)
    : m_storage(storage)
    , m_productName(productName ? std::move(productName) : [] { return QSysInfo::prettyProductName(); })
{
}

DeviceService &DeviceService::instance()
{
    static DeviceService service(StorageService::instance());
    return service;
}

QString DeviceService::getDeviceId()
{
    if (m_deviceId) return *m_deviceId;

    const QString entry = QString::fromLatin1(kDeviceIdEntry);
    QString id = m_storage.getString(entry).value_or(QString());
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The store is synchronous, so no second caller can slip in between the
        // read above and this write: every caller ends with this one id.
        m_storage.setString(entry, id);
    }
    // Cached only after the write has returned, so if storing throws, the next call tries again.
    m_deviceId = id;
    return id;
}

QJsonObject DeviceService::getDeviceInfo()
{
    if (m_deviceInfo) return *m_deviceInfo;

    const QString id = getDeviceId();
    QJsonObject info;
    const QString name = m_productName();
    if (name.isEmpty()) {
        Logger::info(u"Error getting device info: the OS reports no product name"_s, kDeviceServiceTag);
        info = {{u"platform"_s, QString::fromLatin1(kUnknownPlatform)}};
    } else {
        info = {{u"platform"_s, QString::fromLatin1(kPlatform)}, {u"name"_s, name}};
    }
    info.insert(u"key"_s, id);
    info.insert(u"jpushRegistrationId"_s, QString());
    m_deviceInfo = info;
    return info;
}

bool DeviceService::isCurrentDevice(const QString &key)
{
    // The lookup may create and store an id. An empty key does not match, since getDeviceId
    // replaces empty ids.
    return key == getDeviceId();
}

void DeviceService::clearCache()
{
    // The next getDeviceId reads the entry again and picks up a value stored there since.
    m_deviceId.reset();
}

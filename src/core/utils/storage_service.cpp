#include "core/utils/storage_service.h"

#include <QSettings>

using namespace Qt::StringLiterals;

StorageService::StorageService()
    : StorageService(std::make_unique<QSettings>())
{
    m_appSettings = true;
}

StorageService::StorageService(std::unique_ptr<QSettings> settings)
    : m_settings(std::move(settings))
{
}

StorageService::~StorageService() = default;

StorageService &StorageService::instance()
{
    static StorageService storage;
    return storage;
}

std::optional<QString> StorageService::getString(const QString &key) const
{
    const QVariant value = m_settings->value(key);
    if (!value.isValid()) return std::nullopt;
    return value.toString();
}

void StorageService::setString(const QString &key, const QString &value)
{
    const QVariant previous = beginWrite(key);
    m_settings->setValue(key, value);
    commit(key, previous);
}

std::optional<bool> StorageService::getBool(const QString &key) const
{
    const QVariant value = m_settings->value(key);
    if (!value.isValid()) return std::nullopt;
    return value.toBool();
}

void StorageService::setBool(const QString &key, bool value)
{
    const QVariant previous = beginWrite(key);
    m_settings->setValue(key, value);
    commit(key, previous);
}

std::optional<QStringList> StorageService::getStringList(const QString &key) const
{
    const QVariant value = m_settings->value(key);
    if (!value.isValid()) return std::nullopt;
    return value.toStringList();
}

void StorageService::setStringList(const QString &key, const QStringList &value)
{
    const QVariant previous = beginWrite(key);
    m_settings->setValue(key, value);
    commit(key, previous);
}

void StorageService::remove(const QString &key)
{
    const QVariant previous = beginWrite(key);
    m_settings->remove(key);
    commit(key, previous);
}

QStringList StorageService::getKeys() const
{
    return m_settings->allKeys();
}

QVariant StorageService::beginWrite(const QString &key)
{
    if (m_writeFailed) {
        // QSettings never clears an error status once set, so every later
        // write would throw even after the disk takes writes again. A fresh
        // object over the same file starts clean. It is made here rather than
        // right after the failure: opening it syncs the restored value, which
        // on a disk that is still failing would mark the new object too.
        const QString fileName = m_settings->fileName();
        const QSettings::Format format = m_settings->format();
        const bool atomicSync = m_settings->isAtomicSyncRequired();
        m_settings.reset();
        m_settings = m_appSettings ? std::make_unique<QSettings>() : std::make_unique<QSettings>(fileName, format);
        m_settings->setAtomicSyncRequired(atomicSync);
        m_writeFailed = false;
    }
    return m_settings->value(key);
}

void StorageService::commit(const QString &key, const QVariant &previous)
{
    m_settings->sync();
    if (m_settings->status() == QSettings::NoError) return;

    // A change that did not reach the disk stays in QSettings' memory: reads
    // would return it and the next good sync would write it after all. Put the
    // previous value back so a failed write leaves no trace.
    if (previous.isValid())
        m_settings->setValue(key, previous);
    else
        m_settings->remove(key);
    m_writeFailed = true;
    throw StorageError(u"Preferences could not be saved (%1)"_s.arg(key));
}

#include "core/utils/storage_service.h"

#include "core/utils/logger.h"

#include <QCoreApplication>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace {
const auto kStorageServiceTag = u"StorageService"_s;
} // namespace

StorageService::StorageService()
    : StorageService(std::make_unique<QSettings>())
{
    m_appSettings = true;
}

StorageService::StorageService(std::unique_ptr<QSettings> settings)
    : m_settings(std::move(settings))
    , m_context(std::make_unique<QObject>())
{
    // Whatever the last turn before quitting changed still reaches the file.
    if (auto *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, m_context.get(), [this] { flushQuietly(); });
}

StorageService::~StorageService()
{
    flushQuietly();
}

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
    endWrite(key, previous);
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
    endWrite(key, previous);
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
    endWrite(key, previous);
}

void StorageService::remove(const QString &key)
{
    const QVariant previous = beginWrite(key);
    m_settings->remove(key);
    endWrite(key, previous);
}

QStringList StorageService::getKeys() const
{
    return m_settings->allKeys();
}

QVariant StorageService::beginWrite(const QString &key)
{
    if (m_writeFailed) {
        // QSettings never clears an error status once set, so every later
        // sync would fail even after the disk takes writes again. A fresh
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

void StorageService::endWrite(const QString &key, const QVariant &previous)
{
    // The value before the first change of this batch is what a failed file write restores.
    if (!m_pending.contains(key)) m_pending.insert(key, previous);
    if (m_writeThrough) {
        flush();
        return;
    }
    scheduleFlush();
}

void StorageService::scheduleFlush()
{
    if (m_flushQueued) return;
    if (!QCoreApplication::instance()) {
        // No event loop will come round: write at once.
        flush();
        return;
    }
    m_flushQueued = true;
    QMetaObject::invokeMethod(
        m_context.get(), [this] { flushQuietly(); }, Qt::QueuedConnection);
}

void StorageService::flush()
{
    m_flushQueued = false;
    if (m_pending.isEmpty()) return;
    const QHash<QString, QVariant> pending = std::exchange(m_pending, {});
    m_settings->sync();
    if (m_settings->status() == QSettings::NoError) {
        m_writeThrough = false;
        return;
    }

    // Changes that did not reach the disk stay in QSettings' memory: reads
    // would return them and the next good sync would write them after all.
    // Put the previous values back so that failed writes leave no trace.
    for (auto change = pending.cbegin(); change != pending.cend(); ++change) {
        if (change->isValid())
            m_settings->setValue(change.key(), *change);
        else
            m_settings->remove(change.key());
    }
    m_writeFailed = true;
    m_writeThrough = true;
    QStringList keys = pending.keys();
    keys.sort();
    throw StorageError(u"Preferences could not be saved (%1)"_s.arg(keys.join(u", "_s)));
}

void StorageService::flushQuietly()
{
    try {
        flush();
    } catch (const StorageError &error) {
        Logger::warning(error.message(), kStorageServiceTag);
    }
}

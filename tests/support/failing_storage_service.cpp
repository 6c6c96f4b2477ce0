/*
 * Puts a counting, optionally throwing layer in front of the real settings storage, so a failed
 * write never reaches the base class.
 */
#include "failing_storage_service.h"

#include <QFile>
#include <QSettings>

using namespace Qt::StringLiterals;

FailingStorageService::FailingStorageService()
    : StorageService(std::make_unique<QSettings>(dir.filePath(u"preferences.ini"_s), QSettings::IniFormat))
{
}

void FailingStorageService::setString(const QString &key, const QString &value)
{
    ++m_setStringCalls;
    // The null check matters because a null QString equals an empty one: without it, an empty key
    // would fail by default.
    if (m_failuresLeft > 0 || (!m_failingKey.isNull() && key == m_failingKey)) {
        if (m_failuresLeft > 0) --m_failuresLeft;
        throw StorageError(QString::fromLatin1(kErrorText));
    }
    StorageService::setString(key, value);
}

void FailingStorageService::setBool(const QString &key, bool value)
{
    // Counted before the throw, so failed attempts are included.
    ++m_setBoolCalls[key];
    if (!m_failingKey.isNull() && key == m_failingKey) throw StorageError(QString::fromLatin1(kErrorText));
    StorageService::setBool(key, value);
}

QByteArray FailingStorageService::fileContents() const
{
    QFile file(dir.filePath(u"preferences.ini"_s));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

#pragma once

#include "core/utils/text_error.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSettings;
class QVariant;

// The preferences file could not be written (or read back).
class StorageError : public TextError
{
public:
    using TextError::TextError;
};

// Key-value preferences of this installation (server address, user id, device
// id, feature caches) over QSettings. Writes reach the disk before they return
// and throw StorageError when they cannot, leaving the previous value in place;
// the next write tries the disk again. Reads never throw. Secrets do not belong
// here: they go to the secure store.
class StorageService
{
public:
    // Over the application's own settings file.
    StorageService();
    // Over the given settings (tests pass a file of their own).
    explicit StorageService(std::unique_ptr<QSettings> settings);
    virtual ~StorageService();
    StorageService(const StorageService &) = delete;
    StorageService &operator=(const StorageService &) = delete;

    static StorageService &instance();

    virtual std::optional<QString> getString(const QString &key) const;
    virtual void setString(const QString &key, const QString &value);
    virtual std::optional<bool> getBool(const QString &key) const;
    virtual void setBool(const QString &key, bool value);
    virtual std::optional<QStringList> getStringList(const QString &key) const;
    virtual void setStringList(const QString &key, const QStringList &value);
    virtual void remove(const QString &key);
    virtual QStringList getKeys() const;

private:
    QVariant beginWrite(const QString &key);
    void commit(const QString &key, const QVariant &previous);

    std::unique_ptr<QSettings> m_settings;
    bool m_appSettings = false; // opened by the default constructor
    bool m_writeFailed = false;
};

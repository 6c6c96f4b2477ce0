#pragma once

#include "core/utils/text_error.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class QObject;
class QSettings;

// The preferences file could not be written (or read back).
class StorageError : public TextError
{
public:
    using TextError::TextError;
};

// Key-value preferences of this installation (server address, user id, device
// id, feature caches) over QSettings. Secrets do not belong here: they go to
// the secure store.
//
// A write is visible to every reader in the process at once; the file itself
// is rewritten once for all the writes of one event-loop turn, and at exit,
// rather than once per write. When that file write fails, the turn's writes
// are undone (reads show the previous values again), a warning is logged, and
// until the file can be written again every write goes to the disk at once
// and throws StorageError when it cannot, leaving the previous value in place.
// Reads never throw.
class StorageService
{
public:
    // Over the application's own settings file.
    StorageService();
    // Over the given settings (tests pass a file of their own).
    explicit StorageService(std::unique_ptr<QSettings> settings);
    // Writes what is still pending.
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

    // Writes the pending changes to the file now. Throws StorageError when the
    // file cannot be written; the pending changes are undone then.
    void flush();

private:
    QVariant beginWrite(const QString &key);
    void endWrite(const QString &key, const QVariant &previous);
    void scheduleFlush();
    void flushQuietly();

    std::unique_ptr<QSettings> m_settings;
    bool m_appSettings = false;  // opened by the default constructor
    bool m_writeFailed = false;  // m_settings carries the error status of a failed sync
    bool m_writeThrough = false; // the last file write failed: writes go to the disk at once
    bool m_flushQueued = false;
    // Each key changed since the last file write, with its value before the change (invalid: absent).
    QHash<QString, QVariant> m_pending;
    // Context of the queued file write and of the write at exit; goes with this service.
    std::unique_ptr<QObject> m_context;
};

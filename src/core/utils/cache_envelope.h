#pragma once

#include <QJsonObject>
#include <QString>

#include <chrono>
#include <optional>

class StorageService;

// Entries of a feature cache (CRM, bookmarks) in the preferences store. Each
// entry is the JSON text {"schemaVersion": 1, "savedAt": epoch ms, "data": {...}}
// under a key that begins with the feature's prefix and carries the user id.
// Caching is best effort: write and read never throw; their failures are
// logged and read as a miss.
class CacheEnvelope
{
public:
    // Warning texts of one feature; each is followed by the key, ": " and the error.
    struct Texts
    {
        QString readFailed;
        QString writeFailedRetrying;
        QString writeFailedGivingUp;
    };
    static const Texts &crmTexts();
    static const Texts &bookmarkTexts();

    static constexpr int kSchemaVersion = 1;

    CacheEnvelope(StorageService &storage, QString prefix, QString tag, Texts texts);

    // Stores `payload` stamped with the current time. A failed write clears
    // the whole feature (every user's entries) to make room and tries once
    // more; when that fails too the entry is simply not cached.
    void write(const QString &key, const QJsonObject &payload);
    // The payload of an entry at most `ttl` old (exactly `ttl` still counts),
    // or nothing. `ignoreAge` accepts an entry of any age, for offline
    // fallbacks. Never removes the entry, however stale or broken.
    std::optional<QJsonObject> read(const QString &key, std::chrono::milliseconds ttl, bool ignoreAge = false) const;
    // Removes every entry of the feature, of all users. Throws StorageError.
    void clearAll();

private:
    StorageService &m_storage;
    QString m_prefix;
    QString m_tag;
    Texts m_texts;
};

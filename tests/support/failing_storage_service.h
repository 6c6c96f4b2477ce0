#pragma once

#include "core/utils/storage_service.h"

#include <QHash>
#include <QTemporaryDir>

namespace detail {
// Holds the throwaway folder; a base so that it exists before StorageService opens its file.
struct TemporarySettingsDir
{
    QTemporaryDir dir;
};
} // namespace detail

// A StorageService over a throwaway INI file whose setString can be made to
// throw, as a full or broken disk would. Counts the setString and setBool calls.
class FailingStorageService : private detail::TemporarySettingsDir, public StorageService
{
public:
    static constexpr auto kErrorText = "injected write failure";

    FailingStorageService();

    // The next `count` setString calls throw StorageError(kErrorText) and store nothing.
    void failNextWrites(int count) { m_failuresLeft = count; }
    // Every setString and setBool of `key` throws from now on; other keys are written.
    void failWritesTo(const QString &key) { m_failingKey = key; }
    int setStringCalls() const { return m_setStringCalls; }
    int setBoolCalls(const QString &key) const { return m_setBoolCalls.value(key); }
    // The preferences file as it is on disk right now.
    QByteArray fileContents() const;

    void setString(const QString &key, const QString &value) override;
    void setBool(const QString &key, bool value) override;

private:
    int m_failuresLeft = 0;
    QString m_failingKey;
    int m_setStringCalls = 0;
    QHash<QString, int> m_setBoolCalls;
};

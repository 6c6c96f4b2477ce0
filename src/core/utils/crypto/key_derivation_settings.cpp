/*
 * Holds the process-wide key derivation labels in one optional that starts empty. It is filled by
 * load, by setCurrent, or by the first call of current, which loads from a default QSettings.
 * Calling setCurrent before that first use therefore avoids reading the settings and the warning
 * that load may log.
 */
#include "core/utils/crypto/key_derivation_settings.h"

#include "core/utils/logger.h"

#include <QSettings>

#include <optional>

using namespace Qt::StringLiterals;

namespace {
const auto kSaltKey = u"deployment/hkdfSalt"_s;
const auto kAesInfoKey = u"deployment/hkdfAesInfo"_s;
const auto kHmacInfoKey = u"deployment/hkdfHmacInfo"_s;

// Returned by reference so that load and setCurrent replace the value in place; a reference
// obtained from current() then shows the new labels.
std::optional<KeyDerivationSettings> &currentSettings()
{
    static std::optional<KeyDerivationSettings> settings;
    return settings;
}

QByteArray valueOr(const QSettings &settings, const QString &key, const QByteArray &fallback)
{
    // An absent entry converts to an empty string, so it takes the same path as an empty one. Each
    // label falls back separately: with only the salt set, both info labels keep their defaults.
    const QByteArray value = settings.value(key).toString().toUtf8();
    return value.isEmpty() ? fallback : value;
}
} // namespace

KeyDerivationSettings KeyDerivationSettings::defaults()
{
    return {.salt = "brevant-salt-v2.0"_ba, .aesInfo = "brevant-aes-v2.0"_ba, .hmacInfo = "brevant-hmac-v2.0"_ba};
}

KeyDerivationSettings KeyDerivationSettings::fromSettings(const QSettings &settings)
{
    const auto fallback = defaults();
    return {.salt = valueOr(settings, kSaltKey, fallback.salt),
            .aesInfo = valueOr(settings, kAesInfoKey, fallback.aesInfo),
            .hmacInfo = valueOr(settings, kHmacInfoKey, fallback.hmacInfo)};
}

QStringList KeyDerivationSettings::placeholderKeys() const
{
    const auto placeholders = defaults();
    QStringList keys;
    // The comparison is by value, so a setting that explicitly stores the default text is listed
    // too.
    if (salt == placeholders.salt) keys.append(kSaltKey);
    if (aesInfo == placeholders.aesInfo) keys.append(kAesInfoKey);
    if (hmacInfo == placeholders.hmacInfo) keys.append(kHmacInfoKey);
    return keys;
}

const KeyDerivationSettings &KeyDerivationSettings::current()
{
    if (!currentSettings()) load(QSettings());
    return *currentSettings();
}

const KeyDerivationSettings &KeyDerivationSettings::load(const QSettings &settings)
{
    auto &labels = currentSettings();
    labels = fromSettings(settings);
    // Names only: the values are shared with the server and stay out of logs.
    if (const QStringList missing = labels->placeholderKeys(); !missing.isEmpty())
        Logger::warning(u"Key derivation settings are missing (%1): built-in placeholders are used, so keys "
                        u"derived from a master key will not match the server's"_s.arg(missing.join(u", "_s)),
                        u"KeyDerivationSettings"_s);
    return *labels;
}

void KeyDerivationSettings::setCurrent(const KeyDerivationSettings &settings)
{
    currentSettings() = settings;
}

#include "core/utils/crypto/key_derivation_settings.h"

#include <QSettings>

#include <optional>

using namespace Qt::StringLiterals;

namespace {
std::optional<KeyDerivationSettings> &currentSettings()
{
    static std::optional<KeyDerivationSettings> settings;
    return settings;
}

QByteArray valueOr(const QSettings &settings, const QString &key, const QByteArray &fallback)
{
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
    return {.salt = valueOr(settings, u"deployment/hkdfSalt"_s, fallback.salt),
            .aesInfo = valueOr(settings, u"deployment/hkdfAesInfo"_s, fallback.aesInfo),
            .hmacInfo = valueOr(settings, u"deployment/hkdfHmacInfo"_s, fallback.hmacInfo)};
}

const KeyDerivationSettings &KeyDerivationSettings::current()
{
    auto &settings = currentSettings();
    if (!settings) settings = fromSettings(QSettings());
    return *settings;
}

void KeyDerivationSettings::setCurrent(const KeyDerivationSettings &settings)
{
    currentSettings() = settings;
}

#pragma once

#include <QByteArray>
#include <QStringList>

class QSettings;

// The HKDF salt and the two info labels that turn a version-2 master key into
// the AES and HMAC keys. They are deployment settings: they must equal the
// server's, so an organisation sets them next to its server address. They are
// never logged.
struct KeyDerivationSettings
{
    QByteArray salt;     // 17 lower-case ASCII characters by default
    QByteArray aesInfo;  // 16 ASCII characters by default
    QByteArray hmacInfo; // 17 ASCII characters by default

    // Placeholders of the protocol's label lengths, for deployments that keep them.
    static KeyDerivationSettings defaults();
    // Values under "deployment/hkdfSalt", "deployment/hkdfAesInfo" and
    // "deployment/hkdfHmacInfo"; an absent or empty value keeps its default.
    static KeyDerivationSettings fromSettings(const QSettings &settings);

    // The names of the settings that still hold their placeholder.
    QStringList placeholderKeys() const;

    // The process's labels, read from the application's settings on first use.
    // Reading them warns once when any is still a placeholder: master keys
    // then derive keys the server does not share. Start-up reads them early
    // for that warning.
    static const KeyDerivationSettings &current();
    // Makes the labels in `settings` the process's, with the same warning.
    static const KeyDerivationSettings &load(const QSettings &settings);
    static void setCurrent(const KeyDerivationSettings &settings);

    friend bool operator==(const KeyDerivationSettings &, const KeyDerivationSettings &) = default;
};

#pragma once

#include <QByteArray>
#include <QJsonObject>

// The sealed form of a REST body or a WebSocket frame. All four values are
// texts on the wire; they are kept as UTF-8 bytes because the first three are
// plain ASCII and a large body would otherwise be widened and narrowed again.
struct EncryptedEnvelope
{
    QByteArray data;      // Base64 of nonce (12 bytes) | AES-GCM ciphertext | tag (16 bytes)
    QByteArray timestamp; // sender's clock in epoch milliseconds, decimal
    QByteArray signature; // Base64 of HMAC-SHA256 over data + "|" + timestamp
    QByteArray keyVersion;

    QJsonObject toJson() const;
    // The JSON text with the keys in the order data, timestamp, signature,
    // keyVersion, as frames carry it. The first three must be Base64 and
    // decimal digits, as sealing makes them.
    QByteArray toJsonText() const;

    friend bool operator==(const EncryptedEnvelope &, const EncryptedEnvelope &) = default;
};

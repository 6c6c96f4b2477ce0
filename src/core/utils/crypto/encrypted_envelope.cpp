#include "core/utils/crypto/encrypted_envelope.h"

#include "core/utils/json_text.h"

#include <algorithm>

using namespace Qt::StringLiterals;

QJsonObject EncryptedEnvelope::toJson() const
{
    return {{u"data"_s, QString::fromUtf8(data)},
            {u"timestamp"_s, QString::fromUtf8(timestamp)},
            {u"signature"_s, QString::fromUtf8(signature)},
            {u"keyVersion"_s, QString::fromUtf8(keyVersion)}};
}

namespace {
// Versions are short plain words ("1", "2"); anything else is escaped by the JSON writer.
void appendKeyVersion(QByteArray &text, const QByteArray &version)
{
    const bool plain = std::all_of(version.cbegin(), version.cend(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '-';
    });
    if (plain)
        text.append('"').append(version).append('"');
    else
        text.append(JsonText::quoted(QString::fromUtf8(version)));
}
} // namespace

QByteArray EncryptedEnvelope::toJsonText() const
{
    QByteArray text;
    text.reserve(data.size() + timestamp.size() + signature.size() + keyVersion.size() + 64);
    // Base64 and decimal digits need no escaping; the key version is the server's text.
    text.append(R"({"data":")")
        .append(data)
        .append(R"(","timestamp":")")
        .append(timestamp)
        .append(R"(","signature":")")
        .append(signature)
        .append(R"(","keyVersion":)");
    appendKeyVersion(text, keyVersion);
    text.append('}');
    return text;
}

// Opening sealed REST bodies and WebSocket frames. The first byte picks the
// input's form:
//   even: the rest is the envelope's JSON text, as the server sends it;
//   odd:  the rest is a count of edits (one byte), that many edits of three
//         bytes (field, position, XOR mask) and a plaintext. The plaintext is
//         sealed with the session keys, the edits are applied to the sealed
//         envelope, and it is opened: it must open to the plaintext exactly
//         when no edit changed what is signed, and be refused otherwise.
#include "core/utils/crypto/base64.h"
#include "core/utils/crypto/crypto_error.h"
#include "core/utils/crypto/crypto_utils.h"
#include "core/utils/json_text.h"
#include "fuzz_support.h"

#include <QJsonDocument>
#include <QStringDecoder>

namespace {
// The keys of the session the seed envelopes were sealed for.
const QByteArray kAesKey(32, '\x11');
const QByteArray kHmacKey(32, '\x22');

std::optional<QJsonValue> open(const QJsonObject &envelope)
{
    try {
        return CryptoUtils::decryptResponse(envelope, kAesKey, kHmacKey);
    } catch (const CryptoError &) {
        return std::nullopt;
    }
}

void openSealedAndEdited(const uint8_t *data, size_t size)
{
    if (size < 1) return;
    const size_t edits = data[0] % 8;
    ++data;
    --size;
    if (size < edits * 3) return;
    const QByteArray plaintext = Fuzz::bytes(data + edits * 3, size - edits * 3);

    const EncryptedEnvelope sealed = CryptoUtils::seal(plaintext, kAesKey, kHmacKey, QStringLiteral("2"));
    EncryptedEnvelope edited = sealed;
    for (size_t i = 0; i < edits; ++i) {
        const uint8_t *edit = data + i * 3;
        QByteArray &field = edit[0] % 3 == 0 ? edited.data : edit[0] % 3 == 1 ? edited.timestamp : edited.signature;
        if (field.isEmpty()) continue;
        field[edit[1] % field.size()] = char(field[edit[1] % field.size()] ^ edit[2]);
    }

    const QJsonObject envelope = QJsonDocument::fromJson(edited.toJsonText()).object();
    const auto opened = open(envelope.isEmpty() ? edited.toJson() : envelope);
    // The signature is checked on its bytes: an edit of the unused low bits
    // of its last Base64 character leaves them, and the envelope, as sealed.
    // The data and the timestamp are signed as texts, so any edit counts.
    const bool unchanged = edited.data == sealed.data && edited.timestamp == sealed.timestamp &&
                           Base64::decode(edited.signature) == Base64::decode(sealed.signature);
    if (!unchanged) {
        Fuzz::require(!opened, "an edited envelope opens");
        return;
    }
    // Unedited: the plaintext comes back, as JSON when it is JSON, else as
    // text; bytes that are neither are refused.
    const auto json = JsonText::parse(plaintext);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(plaintext);
    if (json) {
        Fuzz::require(opened && *opened == *json, "a sealed JSON value does not open as itself");
    } else if (!decoder.hasError()) {
        Fuzz::require(opened && *opened == QJsonValue(text), "a sealed text does not open as itself");
    } else {
        Fuzz::require(!opened, "a sealed body of malformed UTF-8 opens");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    if (data[0] % 2 == 1) {
        openSealedAndEdited(data + 1, size - 1);
        return 0;
    }
    (void)open(Fuzz::jsonObject(data + 1, size - 1));
    return 0;
}

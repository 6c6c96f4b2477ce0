// A message on the call's control data channel, taken as text and as
// binary. Whatever the bytes, decoding gives a JSON object or nothing, and
// the two readings agree wherever the bytes are plain ASCII.
#include "features/webrtc/data_channel_message.h"
#include "fuzz_support.h"

#include <QJsonDocument>

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = Fuzz::bytes(data, size);
    const auto asText = DataChannelMessage::decodeText(QString::fromUtf8(bytes));
    const auto asBinary = DataChannelMessage::decodeBinary(bytes);
    if (bytes.isEmpty()) Fuzz::require(!asText && !asBinary, "an empty message decoded");
    const bool ascii = std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) < 0x80; });
    if (ascii) Fuzz::require(asText == asBinary, "text and binary readings of ASCII differ");
    // What passes is an object that survives a round trip.
    if (asBinary) {
        const QJsonDocument again = QJsonDocument::fromJson(QJsonDocument(*asBinary).toJson());
        Fuzz::require(again.isObject() && again.object() == *asBinary, "a decoded object does not round-trip");
    }
    return 0;
}

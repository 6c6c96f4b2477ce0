// The records of the message calls' replies over any JSON object: the first
// byte picks the reader, the rest is the JSON text. A reader only accepts or
// refuses; an accepted record keeps what the rules promise.
#include "core/api/active_call_info.h"
#include "core/api/message_read_receipts.h"
#include "core/models/model_parse_error.h"
#include "fuzz_support.h"

#include <QJsonArray>

#include <array>

namespace {
void readActiveCall(const QJsonObject &json)
{
    try {
        const ActiveCallInfo call = ActiveCallInfo::fromJson(json);
        if (!json.contains(QLatin1StringView("callType")))
            Fuzz::require(call.callType == QLatin1StringView("voice"), "a call without a type is not a voice call");
    } catch (const ModelParseError &) {
    }
}

void readReceipts(const QJsonObject &json)
{
    try {
        const MessageReadReceipts receipts = MessageReadReceipts::fromJson(json);
        Fuzz::require(receipts.readers.size() == json.value(QLatin1StringView("readers")).toArray().size(),
                      "an accepted page lost or invented a reader");
    } catch (const ModelParseError &) {
    }
}

constexpr std::array kReplyReaders{&readActiveCall, &readReceipts};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    kReplyReaders[data[0] % kReplyReaders.size()](Fuzz::jsonObject(data + 1, size - 1));
    return 0;
}

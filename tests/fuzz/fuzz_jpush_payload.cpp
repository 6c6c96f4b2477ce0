// The payload text of a tapped push notification. Whatever the text, the
// reader gives keys and text values free of the characters it splits and
// strips at, and only null, bool or text values.
#include "core/services/jpush_payload.h"
#include "fuzz_support.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QRegularExpression separators(QStringLiteral("[{}\\s:,\"']"));
    const QVariantMap values = JPushPayload::parse(QString::fromUtf8(Fuzz::bytes(data, size)));
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        Fuzz::require(!it.key().contains(separators), "a key holds a separator");
        const QVariant &value = it.value();
        if (value.isNull() || value.typeId() == QMetaType::Bool) continue;
        Fuzz::require(value.typeId() == QMetaType::QString, "a value is neither null, bool nor text");
        const QString text = value.toString();
        Fuzz::require(!text.contains(separators), "a value holds a separator");
        Fuzz::require(text != QLatin1String("null") && text != QLatin1String("true") && text != QLatin1String("false"),
                      "a keyword stayed text");
    }
    return 0;
}

/*
 * Reads the watermark settings by starting from the header's defaults and replacing what the JSON
 * gives. Parse errors are not caught here, so one key of the wrong type leaves the caller without
 * any config.
 */
#include "core/models/watermark_config.h"

#include "core/models/json_record.h"
#include "core/models/model_json.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// Any JSON number; integers become reals. Only a given value is clamped: the
// defaults already lie inside their ranges.
qreal clampedRealOr(const JsonRecord &record, QStringView key, qreal fallback, qreal low, qreal high)
{
    const QJsonValue value = record.value(key);
    if (value.isNull() || value.isUndefined()) return fallback;
    if (!value.isDouble()) ModelJson::failType(key, "a number"_L1, value);
    // A fontSize of 100 becomes 72 and one of 3 becomes 8. The low bound must not exceed the high
    // one, or std::clamp is undefined.
    return std::clamp(value.toDouble(), low, high);
}
} // namespace

WatermarkConfig WatermarkConfig::fromJson(const std::optional<QJsonObject> &json)
{
    WatermarkConfig config;
    if (!json) return config;
    const JsonRecord record(*json);
    config.enabled = ModelJson::boolOr(record, u"enabled", config.enabled);
    config.fontSize = clampedRealOr(record, u"fontSize", config.fontSize, kMinFontSize, kMaxFontSize);
    config.gap = clampedRealOr(record, u"gap", config.gap, kMinGap, kMaxGap);
    // Trimming makes a text of spaces only read as empty, which means no image.
    config.imageUrl = ModelJson::stringOr(record, u"imageUrl", config.imageUrl).trimmed();
    config.imageSize = clampedRealOr(record, u"imageSize", config.imageSize, kMinImageSize, kMaxImageSize);
    config.showText = ModelJson::boolOr(record, u"showText", config.showText);
    return config;
}

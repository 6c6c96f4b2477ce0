#include "core/models/client_config.h"

#include "core/models/json_record.h"
#include "core/models/model_json.h"

using namespace Qt::StringLiterals;

namespace {
// Shown by nothing in this client, but still checked: a wrong type means the
// server sent something other than what we understand.
constexpr QStringView kDiscardedTextKeys[] = {u"siteLogo", u"copyright", u"recordNumber"};
} // namespace

ClientConfig ClientConfig::fromJson(const QJsonObject &json)
{
    const JsonRecord record(json);
    ClientConfig config;

    const QString siteName = ModelJson::stringOr(record, u"siteName", QString()).trimmed();
    if (!siteName.isEmpty()) config.siteName = siteName;

    // Any number counts, cut to its whole part; nothing below 1 makes sense as a minimum.
    const int passwordMinLen = ModelJson::intOr(record, u"passwordMinLen", kDefaultPasswordMinLen);
    if (passwordMinLen >= 1) config.passwordMinLen = passwordMinLen;

    for (const QStringView key : kDiscardedTextKeys)
        (void)ModelJson::optionalString(record, key);

    config.allowRegister = ModelJson::boolOr(record, u"allowRegister", config.allowRegister);
    config.watermark = WatermarkConfig::fromJson(ModelJson::optionalObject(record, u"watermark"));
    return config;
}

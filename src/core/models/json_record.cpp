#include "core/models/json_record.h"

JsonRecord::JsonRecord(const QJsonObject &json)
    : m_json(json)
{
}

QJsonObject::const_iterator JsonRecord::find(QStringView key) const
{
    return m_json.constFind(key);
}

QJsonValue JsonRecord::value(QStringView key) const
{
    const auto it = find(key);
    return it == end() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(*it);
}

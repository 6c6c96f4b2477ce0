#include "core/models/json_record.h"

JsonRecord::JsonRecord(const QJsonObject &json)
    : m_json(json)
{
    m_keys.reserve(json.size());
    for (auto it = json.constBegin(); it != json.constEnd(); ++it)
        m_keys.append(it.key());
}

QJsonObject::const_iterator JsonRecord::find(QStringView key) const
{
    // An object holds each key once (the JSON reader keeps the last of repeated ones).
    for (qsizetype i = 0; i < m_keys.size(); ++i) {
        if (m_keys[i].size() == key.size() && m_keys[i] == key) return m_json.constBegin() + i;
    }
    return end();
}

QJsonValue JsonRecord::value(QStringView key) const
{
    const auto it = find(key);
    return it == end() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(*it);
}

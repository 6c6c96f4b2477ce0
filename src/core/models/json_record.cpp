#include "core/models/json_record.h"

JsonRecord::JsonRecord(const QJsonObject &json)
    : m_end(json.constEnd())
{
    m_entries.reserve(json.size());
    for (auto it = json.constBegin(); it != m_end; ++it)
        m_entries.append(Entry{it.key(), it});
}

QJsonObject::const_iterator JsonRecord::find(QStringView key) const
{
    for (const Entry &entry : m_entries)
        if (entry.key == key) return entry.it;
    return m_end;
}

QJsonValue JsonRecord::value(QStringView key) const
{
    const auto it = find(key);
    return it == m_end ? QJsonValue(QJsonValue::Undefined) : QJsonValue(*it);
}

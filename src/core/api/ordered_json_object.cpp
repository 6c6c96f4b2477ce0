/*
 * Keeps JSON members in a flat list, so list order is key order. Insert looks a key up by linear
 * scan before appending, which keeps keys unique; toJsonText and toJsonObject rely on that and
 * write the list as it stands.
 */
#include "core/api/ordered_json_object.h"

#include "core/utils/json_text.h"

#include <algorithm>

OrderedJsonObject::OrderedJsonObject(std::initializer_list<Entry> entries)
{
    // Going through insert settles repeated keys: a=1, b=2, a=3 gives a=3, b=2, with the first
    // place and the last value.
    for (const auto &[key, value] : entries)
        insert(key, value);
}

void OrderedJsonObject::insert(const QString &key, const QJsonValue &value)
{
    if (value.isUndefined()) {
        remove(key);
        return;
    }
    const auto found =
        std::find_if(m_entries.begin(), m_entries.end(), [&key](const Entry &entry) { return entry.first == key; });
    if (found != m_entries.end())
        found->second = value;
    else
        m_entries.emplaceBack(key, value);
}

void OrderedJsonObject::remove(QStringView key)
{
    m_entries.removeIf([key](const Entry &entry) { return entry.first == key; });
}

QStringList OrderedJsonObject::keys() const
{
    QStringList names;
    names.reserve(m_entries.size());
    for (const auto &entry : m_entries)
        names.append(entry.first);
    return names;
}

QByteArray OrderedJsonObject::toJsonText() const
{
    QByteArray text("{");
    for (const auto &[key, value] : m_entries) {
        // The size is 1 while only the brace is there, so the first member gets no comma.
        if (text.size() > 1) text.append(',');
        text.append(JsonText::quoted(key)).append(':').append(JsonText::compact(value));
    }
    return text.append('}');
}

QJsonObject OrderedJsonObject::toJsonObject() const
{
    QJsonObject object;
    for (const auto &[key, value] : m_entries)
        object.insert(key, value);
    return object;
}

#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>

// The JSON object a model reader takes its keys from. Keys are looked up with
// the text views the readers hold, so no key text is allocated on the way:
// a page of history reads a dozen keys from each of thousands of messages.
// Lives no longer than the object it reads.
class JsonRecord
{
public:
    explicit JsonRecord(const QJsonObject &json);
    JsonRecord(const JsonRecord &) = delete;
    JsonRecord &operator=(const JsonRecord &) = delete;

    // The entry under `key`, or end() when the key is missing.
    QJsonObject::const_iterator find(QStringView key) const;
    QJsonObject::const_iterator end() const { return m_json.constEnd(); }
    // Undefined when the key is missing.
    QJsonValue value(QStringView key) const;

private:
    const QJsonObject &m_json;
};

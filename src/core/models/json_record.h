#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

// A JSON object whose keys are indexed in one pass, for a reader that takes a
// dozen keys from it. QJsonObject finds a key by comparing through its encoded
// storage, several hundred instructions a lookup; a page of history reads
// twelve keys from each of thousands of messages. Lives no longer than the
// object it indexes.
class JsonRecord
{
public:
    explicit JsonRecord(const QJsonObject &json);
    JsonRecord(const JsonRecord &) = delete;
    JsonRecord &operator=(const JsonRecord &) = delete;

    // The entry under `key`, or end() when the key is missing.
    QJsonObject::const_iterator find(QStringView key) const;
    QJsonObject::const_iterator end() const { return m_end; }
    // Undefined when the key is missing.
    QJsonValue value(QStringView key) const;

private:
    struct Entry
    {
        QString key;
        QJsonObject::const_iterator it;
    };

    QVarLengthArray<Entry, 24> m_entries;
    QJsonObject::const_iterator m_end;
};

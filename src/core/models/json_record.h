#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

// The JSON object a model reader takes its keys from. A reader looks up a
// dozen keys in each of thousands of records (a page of history), and
// QJsonObject's own lookup spends several hundred instructions on each: it
// compares the key against the stored ones afresh at every step of a binary
// search. The record reads the object's keys once instead, in the object's
// order, and finds a key by comparing texts of equal length only.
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
    QVarLengthArray<QString, 24> m_keys;
};

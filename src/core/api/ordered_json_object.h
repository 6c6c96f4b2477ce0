#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

// A JSON object that keeps its keys in the order they were first inserted,
// for request bodies whose key order the server reads as given (QJsonObject
// sorts its keys). Values are QJsonValue, so a nested object keeps
// QJsonObject's own sorted order.
class OrderedJsonObject
{
public:
    using Entry = std::pair<QString, QJsonValue>;

    OrderedJsonObject() = default;
    OrderedJsonObject(std::initializer_list<Entry> entries);

    // Appends `key`, or replaces its value where it stands. An undefined
    // value removes the key, as QJsonObject::insert does: "left out" and
    // null stay two different things.
    void insert(const QString &key, const QJsonValue &value);
    void remove(QStringView key);

    QStringList keys() const;

    // Compact UTF-8 JSON text, keys in insertion order.
    QByteArray toJsonText() const;
    // The same members as a QJsonObject (keys sorted).
    QJsonObject toJsonObject() const;

    friend bool operator==(const OrderedJsonObject &, const OrderedJsonObject &) = default;

private:
    QList<Entry> m_entries;
};

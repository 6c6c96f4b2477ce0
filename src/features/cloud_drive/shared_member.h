#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

class OrderedJsonObject;

// One member of a shared folder: who (userId, userName), the role the member
// holds ("read", "read-write", "admin" or whatever else the server sends) and
// when the member joined. Dates are kept as the drive's entries keep them: a
// UTC time when the text named a zone, a local wall-clock time otherwise.
struct SharedMember
{
    QString userId;
    QString userName;
    QString permission = QStringLiteral("read");
    QDateTime joinedAt;

    // From a member map. Throws ModelParseError, after logging, for a text
    // field that is not text or a "joinedAt" that is not ISO-8601 text; a
    // missing (or null) key takes its default, the date the local time now.
    static SharedMember fromMap(const QJsonObject &map);
    // userId, userName, permission, joinedAt, in that order.
    OrderedJsonObject toMap() const;
    QString toJson() const;

    bool operator==(const SharedMember &) const = default;
};

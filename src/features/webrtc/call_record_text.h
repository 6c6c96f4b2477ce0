#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <optional>

// The line of a call record in a chat: what happened to the call, told from
// the side of whoever reads it.
class CallRecordText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // `callType` "video" is a video call, anything else a voice call; `type`
    // is the record's call signal ("callInvite" ... "callNoAnswer", "call",
    // or empty); `isMine`: the signed-in user sent the record; `duration` in
    // whole seconds.
    static QString text(const QString &callType, const QString &type, bool isMine,
                        std::optional<qint64> durationSeconds);
    // The talk time of a record: whole minutes, unpadded, and two-digit
    // seconds ("1:05", "62:05").
    static QString formatDuration(qint64 seconds);

    // `duration` is a whole number of seconds, or undefined for none.
    Q_INVOKABLE QString line(const QString &callType, const QString &type, bool isMine, const QVariant &duration) const;
};

#pragma once

#include <QMetaType>
#include <QString>

// The conference room of a group call, as far as the call layer shows it.
struct RoomInfo
{
    Q_GADGET
    Q_PROPERTY(QString roomId MEMBER roomId CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)

public:
    // Conference rooms begin with "conf_".
    QString roomId;
    QString name;

    bool operator==(const RoomInfo &) const = default;
};

Q_DECLARE_METATYPE(RoomInfo)

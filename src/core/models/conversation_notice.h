#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

// A group's pinned notice.
struct ConversationNotice
{
    Q_GADGET
    Q_PROPERTY(QString objectId MEMBER objectId CONSTANT)
    Q_PROPERTY(QString text MEMBER text CONSTANT)

public:
    QString objectId;
    QString text;

    // Both keys are required strings; throws ModelParseError otherwise.
    static ConversationNotice fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    bool operator==(const ConversationNotice &) const = default;
};

#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// A file of the cloud drive, as far as chats send it: the drive's file id,
// its name, its server path and its size in bytes.
struct CloudFileModel
{
    Q_GADGET
    Q_PROPERTY(QString objectId MEMBER objectId CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString url MEMBER url CONSTANT)
    Q_PROPERTY(qint64 fileSize MEMBER fileSize CONSTANT)

public:
    QString objectId;
    QString name;
    QString url;
    qint64 fileSize = 0;

    // From the drive's map: texts empty and the size 0 when absent.
    static CloudFileModel fromMap(const QVariantMap &map);
    // A CloudFileModel value, or a map of one; none for anything else.
    static std::optional<CloudFileModel> fromVariant(const QVariant &value);

    bool operator==(const CloudFileModel &) const = default;
};
Q_DECLARE_METATYPE(CloudFileModel)

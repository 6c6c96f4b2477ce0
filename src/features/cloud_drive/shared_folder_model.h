#pragma once

#include "features/cloud_drive/shared_member.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>

class JsonRecord;
class OrderedJsonObject;

// One shared folder as "cloud-drive/sharedFolder/list" sends it. objectId
// names the share record; requests about the folder (leave, members, open)
// name the drive folder, folderId.
struct SharedFolderModel
{
    QString objectId;
    QString folderId;
    QString name;
    QList<SharedMember> members;
    QDateTime createdAt;

    // From a folder map. Throws ModelParseError, after logging, for a text
    // field that is not text, "members" that is not a list of member maps, a
    // member map refused, or a "createdAt" that is not ISO-8601 text.
    static SharedFolderModel fromMap(const QJsonObject &map);
    // objectId, folderId, name, members, createdAt, in that order (the
    // members as their own maps; OrderedJsonObject sorts nested keys, toJson
    // keeps their order).
    OrderedJsonObject toMap() const;
    // The compact JSON text of toMap(), members' keys in their own order.
    QString toJson() const;

    bool operator==(const SharedFolderModel &) const = default;

    // A date of a shared-folder record: missing or null gives the local time
    // now; otherwise ISO-8601 text read as the drive reads its dates, any
    // other value refused.
    static QDateTime readDate(const JsonRecord &record, QStringView key);
};

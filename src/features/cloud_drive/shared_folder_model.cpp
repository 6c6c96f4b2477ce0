/*
 * Turns a folder record from the server into a value and back into JSON. fromMap reads the text
 * fields, hands the member maps to SharedMember::fromMap and takes the date through readDate,
 * which SharedMember uses too. A refused field raises ModelParseError, so a caller gets a complete
 * folder or none. toMap and toJson list the same five keys separately, so a key added to one has
 * to be added to the other.
 */
#include "features/cloud_drive/shared_folder_model.h"

#include "core/api/ordered_json_object.h"
#include "core/models/cloud_file_model.h"
#include "core/models/json_record.h"
#include "core/models/model_json.h"
#include "core/models/model_parse_error.h"
#include "core/utils/clock.h"
#include "core/utils/logger.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

QDateTime SharedFolderModel::readDate(const JsonRecord &record, QStringView key)
{
    const QJsonValue value = record.value(key);
    // An absent key and an explicit null both count as "no date"; an empty text does not, and goes
    // on to the parser.
    if (value.isUndefined() || value.isNull()) return toLocalTime(now());
    if (!value.isString()) ModelJson::failType(key, "an ISO-8601 date"_L1, value);
    const std::optional<QDateTime> time = CloudFileModel::readDateText(value.toString());
    if (!time) ModelJson::failType(key, "an ISO-8601 date"_L1, value);
    // Relies on failType throwing: if it returned, an empty optional would be read here.
    return *time;
}

SharedFolderModel SharedFolderModel::fromMap(const QJsonObject &map)
{
    try {
        const JsonRecord record(map);
        SharedFolderModel folder;
        folder.objectId = ModelJson::stringOr(record, u"objectId", QString());
        folder.folderId = ModelJson::stringOr(record, u"folderId", QString());
        folder.name = ModelJson::stringOr(record, u"name", QString());
        const QJsonValue members = record.value(u"members");
        if (!members.isUndefined() && !members.isNull()) {
            if (!members.isArray()) ModelJson::failType(u"members", "a list"_L1, members);
            const QJsonArray list = members.toArray();
            for (qsizetype i = 0; i < list.size(); ++i) {
                // One bad member refuses the whole folder; the index is passed along to tell which
                // one it was.
                if (!list.at(i).isObject()) ModelJson::failElement(u"members", i, "a map"_L1, list.at(i));
                folder.members.append(SharedMember::fromMap(list.at(i).toObject()));
            }
        }
        folder.createdAt = readDate(record, u"createdAt");
        return folder;
    } catch (ModelParseError &error) {
        // The same exception travels on with this reader added, so a bad member is logged twice:
        // by SharedMember::fromMap first, then here.
        error.addReader("SharedFolderModel.fromMap"_L1);
        Logger::error("SharedFolderModel.fromMap error: "_L1 + error.message() + ", "_L1 + error.stackTrace());
        throw;
    }
}

OrderedJsonObject SharedFolderModel::toMap() const
{
    QJsonArray memberMaps;
    for (const SharedMember &member : members)
        memberMaps.append(member.toMap().toJsonObject());
    return OrderedJsonObject{
        {u"objectId"_s, objectId},
        {u"folderId"_s, folderId},
        {u"name"_s, name},
        {u"members"_s, memberMaps},
        {u"createdAt"_s, CloudFileModel::dateJson(createdAt)},
    };
}

QString SharedFolderModel::toJson() const
{
    // Written by hand so the members' keys keep their order too.
    const auto valueText = [](const QJsonValue &value) {
        // A QJsonDocument holds an array or an object, not a bare value, so the value is wrapped
        // in a one-element list and the brackets are cut off: name becomes ["name"], then "name"
        // with quotes and escapes intact.
        const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(text.mid(1, text.size() - 2));
    };
    QStringList memberTexts;
    for (const SharedMember &member : members)
        memberTexts.append(member.toJson());
    return u"{\"objectId\":"_s + valueText(objectId) + u",\"folderId\":"_s + valueText(folderId) + u",\"name\":"_s +
           valueText(name) + u",\"members\":["_s + memberTexts.join(u',') + u"],\"createdAt\":"_s +
           valueText(CloudFileModel::dateJson(createdAt)) + u'}';
}

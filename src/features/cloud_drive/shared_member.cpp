/*
 * Reads one member of a shared folder from its map and writes it back. SharedFolderModel calls
 * fromMap for its list entries, and fromMap in turn borrows that class's readDate, so both treat
 * missing dates alike. toJson is built from toMap, which makes toMap the one place that sets the
 * keys and their order.
 */
#include "features/cloud_drive/shared_member.h"

#include "core/api/ordered_json_object.h"
#include "core/models/cloud_file_model.h"
#include "core/models/json_record.h"
#include "core/models/model_json.h"
#include "core/models/model_parse_error.h"
#include "core/utils/clock.h"
#include "core/utils/logger.h"
#include "features/cloud_drive/shared_folder_model.h"

using namespace Qt::StringLiterals;

SharedMember SharedMember::fromMap(const QJsonObject &map)
{
    try {
        const JsonRecord record(map);
        SharedMember member;
        member.userId = ModelJson::stringOr(record, u"userId", QString());
        member.userName = ModelJson::stringOr(record, u"userName", QString());
        // A missing role becomes "read", the lowest of the three that the page offers.
        member.permission = ModelJson::stringOr(record, u"permission", u"read"_s);
        member.joinedAt = SharedFolderModel::readDate(record, u"joinedAt");
        return member;
    } catch (ModelParseError &error) {
        // Adds this reader and rethrows the same error, so SharedFolderModel::fromMap can add its
        // own name next.
        error.addReader("SharedMember.fromMap"_L1);
        Logger::error("SharedMember.fromMap error: "_L1 + error.message() + ", "_L1 + error.stackTrace());
        throw;
    }
}

OrderedJsonObject SharedMember::toMap() const
{
    return OrderedJsonObject{
        {u"userId"_s, userId},
        {u"userName"_s, userName},
        {u"permission"_s, permission},
        {u"joinedAt"_s, CloudFileModel::dateJson(joinedAt)},
    };
}

QString SharedMember::toJson() const
{
    return QString::fromUtf8(toMap().toJsonText());
}

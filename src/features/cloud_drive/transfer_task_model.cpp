/*
 * Converts a transfer record between JSON and the struct. fromMap reads key by key, partly through
 * wholeNumberOr and optionalDate, which treat null like a missing key but fail on a value of the
 * wrong kind. toMap writes the fields back and toJson makes text of that. Since parentId is
 * written but not read, a record that goes through toMap and fromMap loses it.
 */
#include "features/cloud_drive/transfer_task_model.h"

#include "core/api/ordered_json_object.h"
#include "core/models/cloud_file_model.h"
#include "core/models/json_record.h"
#include "core/models/model_json.h"
#include "core/models/model_parse_error.h"
#include "core/utils/clock.h"
#include "core/utils/logger.h"

#include <cmath>

using namespace Qt::StringLiterals;

qint64 TransferTaskModel::wholeNumberOr(const QJsonValue &value, QStringView key, qint64 fallback)
{
    if (value.isNull() || value.isUndefined()) return fallback;
    // Past ±2^63 a double has no qint64.
    constexpr double kLimit = 9223372036854775807.0;
    // A string gives 0 here, which looks whole, so isDouble() is tested as well: 3.0 passes, 3.5
    // and "3" fail. kLimit rounds up to 2^63 as a double, hence >= and not >.
    const double number = value.toDouble();
    if (!value.isDouble() || std::trunc(number) != number || std::abs(number) >= kLimit)
        ModelJson::failType(key, "an integer"_L1, value);
    // Read from the JSON value rather than cast from `number`, because a double is exact only up
    // to 2^53: 9007199254740993 would come out as 9007199254740992. The cast is just the fallback.
    return value.toInteger(qint64(number));
}

std::optional<QDateTime> TransferTaskModel::optionalDate(const QJsonValue &value, QStringView key)
{
    if (value.isNull() || value.isUndefined()) return std::nullopt;
    if (!value.isString()) ModelJson::failType(key, "an ISO-8601 date"_L1, value);
    std::optional<QDateTime> time = CloudFileModel::readDateText(value.toString());
    if (!time) ModelJson::failType(key, "an ISO-8601 date"_L1, value);
    return time;
}

TransferTaskModel TransferTaskModel::fromMap(const QJsonObject &map)
{
    using namespace ModelJson;
    try {
        const JsonRecord record(map);
        TransferTaskModel task;
        task.taskId = stringOr(record, u"taskId", QString());
        // The default is for a missing key only. A type that is present but unknown becomes a
        // download through fromName, not an upload.
        task.type = TransferType::fromName(stringOr(record, u"type", u"upload"_s));
        task.status = TransferStatus::fromName(stringOr(record, u"status", u"pending"_s));
        task.fileName = stringOr(record, u"fileName", QString());
        task.fileSize = wholeNumberOr(record.value(u"fileSize"), u"fileSize", 0);
        task.progress = wholeNumberOr(record.value(u"progress"), u"progress", 0);
        task.errorMessage = optionalString(record, u"errorMessage");
        // The present time stands in for a missing or null date only; a text that does not parse
        // throws inside optionalDate before value_or is reached.
        task.createdAt = optionalDate(record.value(u"createdAt"), u"createdAt").value_or(toLocalTime(now()));
        task.completedAt = optionalDate(record.value(u"completedAt"), u"completedAt");
        task.url = optionalString(record, u"url");
        task.savePath = optionalString(record, u"savePath");
        task.downloadCount = wholeNumberOr(record.value(u"downloadCount"), u"downloadCount", 0);
        task.isShared = boolOr(record, u"isShared", false);
        task.shareUrl = optionalString(record, u"shareUrl");
        return task;
    } catch (ModelParseError &error) {
        // The error is caught by reference and rethrown with a bare throw, so the caller receives
        // this same object with the reader's name added.
        error.addReader("TransferTaskModel.fromMap"_L1);
        Logger::error("TransferTaskModel.fromMap error: "_L1 + error.message() + ", "_L1 + error.stackTrace());
        throw;
    }
}

OrderedJsonObject TransferTaskModel::toMap() const
{
    return OrderedJsonObject{
        {u"taskId"_s, taskId},
        {u"type"_s, type.name()},
        {u"status"_s, status.name()},
        {u"fileName"_s, fileName},
        {u"fileSize"_s, fileSize},
        {u"progress"_s, progress},
        {u"errorMessage"_s, ModelJson::toJson(errorMessage)},
        {u"createdAt"_s, CloudFileModel::dateJson(createdAt)},
        {u"completedAt"_s, completedAt ? CloudFileModel::dateJson(*completedAt) : QJsonValue(QJsonValue::Null)},
        {u"url"_s, ModelJson::toJson(url)},
        {u"savePath"_s, ModelJson::toJson(savePath)},
        {u"parentId"_s, ModelJson::toJson(parentId)},
        {u"downloadCount"_s, downloadCount},
        {u"isShared"_s, isShared},
        {u"shareUrl"_s, ModelJson::toJson(shareUrl)},
    };
}

QString TransferTaskModel::toJson() const
{
    return QString::fromUtf8(toMap().toJsonText());
}

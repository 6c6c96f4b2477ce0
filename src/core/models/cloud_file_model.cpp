#include "core/models/cloud_file_model.h"

#include "core/api/ordered_json_object.h"
#include "core/models/iso_date_time.h"
#include "core/models/json_record.h"
#include "core/models/model_json.h"
#include "core/models/model_parse_error.h"
#include "core/utils/clock.h"
#include "core/utils/logger.h"

#include <QJsonArray>
#include <QJSValue>
#include <QTimeZone>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace ModelJson;

namespace {
// Past ±2^63 a double has no qint64; JSON numbers beyond it are clamped.
constexpr double kCloudFileInt64Limit = 9223372036854775807.0;

// "fileSize": any number, its fraction dropped.
qint64 cloudFileSize(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined()) return 0;
    if (!value.isDouble()) failType(u"fileSize", "a number"_L1, value);
    const double whole = std::trunc(value.toDouble());
    if (whole >= kCloudFileInt64Limit) return std::numeric_limits<qint64>::max();
    if (whole <= -kCloudFileInt64Limit) return std::numeric_limits<qint64>::min();
    // A whole number keeps every digit: QJsonValue holds integers exactly.
    return value.toInteger(qint64(whole));
}

// "downloadCount": a whole number; 3.0 is one, 1.5 is not.
qint64 cloudDownloadCount(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined()) return 0;
    const double number = value.toDouble();
    if (!value.isDouble() || std::trunc(number) != number || std::abs(number) >= kCloudFileInt64Limit)
        failType(u"downloadCount", "an integer"_L1, value);
    return value.toInteger(qint64(number));
}

// Whether an ISO-8601 text names its zone ("Z", "+08:00", "-05"): a sign or
// a "Z" can only stand after the date's "T" or blank.
bool namesZone(QStringView text)
{
    qsizetype separator = text.indexOf(u'T');
    const qsizetype blank = text.indexOf(u' ');
    if (separator < 0 || (blank >= 0 && blank < separator)) separator = blank;
    if (separator < 0) return false;
    const QStringView time = text.mid(separator + 1);
    return time.contains(u'Z') || time.contains(u'z') || time.contains(u'+') || time.contains(u'-');
}

// Whether `time` is a wall-clock time of the user's local zone (the system's,
// or the one the clock was given).
bool isLocalWallClock(const QDateTime &time)
{
    if (time.timeSpec() == Qt::LocalTime) return true;
    if (time.timeSpec() != Qt::TimeZone) return false;
    const QDateTime local = toLocalTime(time);
    return local.timeSpec() == Qt::TimeZone && local.timeZone() == time.timeZone();
}

// ISO-8601 text of a date: the bare wall-clock time of a local one (read back
// as local), "…Z" for any other; null for none.
QJsonValue cloudDateText(const QDateTime &time)
{
    if (!time.isValid()) return QJsonValue::Null;
    if (!isLocalWallClock(time)) return IsoDateTime::fromDateTime(time).toString();
    QString wallClock = IsoDateTime::fromDateTime(QDateTime(time.date(), time.time(), QTimeZone::utc())).toString();
    wallClock.chop(1); // the "Z"
    return wallClock;
}
} // namespace

std::optional<QDateTime> CloudFileModel::readDateText(const QString &text)
{
    const std::optional<IsoDateTime> time = IsoDateTime::parse(text);
    if (!time) return std::nullopt;
    const QDateTime utc = time->toDateTime();
    return namesZone(text) ? utc : toLocalTime(utc);
}

QJsonValue CloudFileModel::dateJson(const QDateTime &time)
{
    return cloudDateText(time);
}

QDateTime CloudFileModel::parseDateTime(const QVariant &value)
{
    if (!value.isValid() || value.isNull()) return toLocalTime(now());
    if (value.metaType() == QMetaType::fromType<QDateTime>()) return value.toDateTime();
    // The fallback only on failure: the local time now costs a time-zone lookup.
    if (std::optional<QDateTime> time = readDateText(value.toString())) return *std::move(time);
    return toLocalTime(now());
}

QDateTime CloudFileModel::parseDateTime(const QJsonValue &value)
{
    // Text, by far the usual date, read as it is; anything else the way any
    // value is (a number such as 20240501 reads as its digits).
    if (!value.isString()) return parseDateTime(value.toVariant());
    if (std::optional<QDateTime> time = readDateText(value.toString())) return *std::move(time);
    return toLocalTime(now());
}

CloudFileModel CloudFileModel::fromMap(const QJsonObject &map)
{
    try {
        return fromMapUnlogged(map);
    } catch (ModelParseError &error) {
        error.addReader("CloudFileModel.fromMap"_L1);
        Logger::error("CloudFileModel.fromMap error: "_L1 + error.message() + ", "_L1 + error.stackTrace());
        throw;
    }
}

CloudFileModel CloudFileModel::fromMapUnlogged(const QJsonObject &map)
{
    const JsonRecord record(map);
    CloudFileModel file;
    const QJsonValue folderFlag = record.value(u"isFolder");
    file.isFolder = folderFlag.isBool() && folderFlag.toBool(); // the text "true" is no folder
    if (file.isFolder) {
        file.type = CloudFileType::folder; // whatever "fileType" holds
    } else {
        file.type = CloudFileType::fromName(stringOr(record, u"fileType", u"file"_s));
    }
    file.objectId = stringOr(record, u"objectId", QString());
    file.name = stringOr(record, u"name", QString());
    file.url = stringOr(record, u"url", QString());
    file.userId = stringOr(record, u"userId", QString());
    file.parentId = optionalString(record, u"parentId");
    file.thumbnailUrl = optionalString(record, u"thumbnailUrl");
    if (!file.thumbnailUrl) file.thumbnailUrl = optionalString(record, u"thumbnail");
    file.fileSize = cloudFileSize(record.value(u"fileSize"));
    file.createdAt = parseDateTime(record.value(u"createdAt"));
    file.updatedAt = parseDateTime(record.value(u"updatedAt"));
    file.isStarred = boolOr(record, u"isStarred", false);
    file.encrypted = boolOr(record, u"encrypted", false);
    file.allowPreview = boolOr(record, u"allowPreview", true);
    file.shareUrl = optionalString(record, u"sharedUrl");
    file.isShared = file.shareUrl && !file.shareUrl->isEmpty();
    file.shareToken = optionalString(record, u"sharedToken");
    file.tagIds = stringListOr(record, u"tagIds", QStringList());
    file.downloadCount = cloudDownloadCount(record.value(u"downloadCount"));
    file.category = optionalString(record, u"category");
    file.fileHash = optionalString(record, u"fileHash");
    return file;
}

std::optional<CloudFileModel> CloudFileModel::fromVariant(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<CloudFileModel>()) return value.value<CloudFileModel>();
    const QVariant plain =
        value.metaType() == QMetaType::fromType<QJSValue>() ? value.value<QJSValue>().toVariant() : value;
    if (plain.metaType() != QMetaType::fromType<QVariantMap>()) return std::nullopt;
    const QVariantMap map = plain.toMap();
    try {
        CloudFileModel file = fromMap(QJsonObject::fromVariantMap(map));
        // A date from QML arrives as a date-time, which JSON would have turned into text.
        file.createdAt = parseDateTime(map.value(u"createdAt"_s));
        file.updatedAt = parseDateTime(map.value(u"updatedAt"_s));
        return file;
    } catch (const ModelParseError &) {
        return std::nullopt; // fromMap logged it
    }
}

OrderedJsonObject CloudFileModel::toMap() const
{
    return OrderedJsonObject{
        {u"objectId"_s, objectId},
        {u"name"_s, name},
        {u"type"_s, type.name()},
        {u"isFolder"_s, isFolder},
        {u"parentId"_s, ModelJson::toJson(parentId)},
        {u"url"_s, url},
        {u"thumbnailUrl"_s, ModelJson::toJson(thumbnailUrl)},
        {u"fileSize"_s, fileSize},
        {u"createdAt"_s, cloudDateText(createdAt)},
        {u"updatedAt"_s, cloudDateText(updatedAt)},
        {u"userId"_s, userId},
        {u"isStarred"_s, isStarred},
        {u"isShared"_s, isShared},
        {u"encrypted"_s, encrypted},
        {u"allowPreview"_s, allowPreview},
        {u"tagIds"_s, QJsonArray::fromStringList(tagIds)},
        {u"shareUrl"_s, ModelJson::toJson(shareUrl)},
        {u"shareToken"_s, ModelJson::toJson(shareToken)},
        {u"downloadCount"_s, downloadCount},
        {u"category"_s, ModelJson::toJson(category)},
        {u"fileHash"_s, ModelJson::toJson(fileHash)},
    };
}

QString CloudFileModel::toJson() const
{
    return QString::fromUtf8(toMap().toJsonText());
}

CloudFileModel CloudFileModel::copyWith(const Changes &changes) const
{
    CloudFileModel copy = *this;
    const auto take = [](auto &field, const auto &change) {
        if (change) field = *change;
    };
    take(copy.objectId, changes.objectId);
    take(copy.name, changes.name);
    take(copy.type, changes.type);
    take(copy.isFolder, changes.isFolder);
    take(copy.parentId, changes.parentId);
    take(copy.url, changes.url);
    take(copy.thumbnailUrl, changes.thumbnailUrl);
    take(copy.fileSize, changes.fileSize);
    take(copy.createdAt, changes.createdAt);
    take(copy.updatedAt, changes.updatedAt);
    take(copy.userId, changes.userId);
    take(copy.isStarred, changes.isStarred);
    take(copy.isShared, changes.isShared);
    take(copy.encrypted, changes.encrypted);
    take(copy.allowPreview, changes.allowPreview);
    take(copy.tagIds, changes.tagIds);
    take(copy.shareUrl, changes.shareUrl);
    take(copy.shareToken, changes.shareToken);
    take(copy.downloadCount, changes.downloadCount);
    take(copy.category, changes.category);
    take(copy.fileHash, changes.fileHash);
    return copy;
}

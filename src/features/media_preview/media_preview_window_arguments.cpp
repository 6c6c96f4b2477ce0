/*
 * Turns the arguments of a child window from JSON text into a struct, back into JSON, and into
 * properties for the gallery page. Parsing checks the syntax and the kind of window first, then
 * reads field by field; the helpers report a wrong type as a failure, and one failure discards the
 * whole result. Writing uses the same keys as reading, so both sides have to change together.
 */
#include "features/media_preview/media_preview_window_arguments.h"

#include "core/api/ordered_json_object.h"
#include "core/models/json_record.h"
#include "core/models/model_json.h"
#include "core/models/model_parse_error.h"
#include "core/utils/logger.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantList>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {
const auto kMediaPreviewArgumentsTag = u"MediaPreviewWindow"_s;

// A list whose every element is an object; absent gives an empty list.
QJsonArray objectList(const JsonRecord &record, QStringView key)
{
    const QJsonValue value = record.value(key);
    // Absent and null are accepted alike, which lets a starter write null for a list it does not
    // have.
    if (value.isNull() || value.isUndefined()) return {};
    if (!value.isArray()) ModelJson::failType(key, "a list"_L1, value);
    const QJsonArray list = value.toArray();
    // The elements are checked before they are handed out, since toObject() would turn a wrong one
    // into an empty object without complaint.
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!list.at(i).isObject()) ModelJson::failElement(key, i, "an object"_L1, list.at(i));
    }
    return list;
}

// An integer: a number without a fraction that fits an int. None when absent.
std::optional<int> wholeNumber(const JsonRecord &record, QStringView key)
{
    const QJsonValue value = record.value(key);
    if (value.isNull() || value.isUndefined()) return std::nullopt;
    const double number = value.toDouble();
    if (!value.isDouble() || std::trunc(number) != number || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        ModelJson::failType(key, "a whole number"_L1, value);
    return int(number);
}
} // namespace

std::optional<MediaPreviewWindowArguments> MediaPreviewWindowArguments::tryParse(const QString &text)
{
    // Answered before parsing, as empty text would otherwise be a JSON syntax error and log a
    // warning.
    if (text.isEmpty()) return std::nullopt;
    try {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
        // Thrown to the catch below, so that broken syntax and a bad field end in the same warning
        // and the same empty result.
        if (error.error != QJsonParseError::NoError) throw ModelParseError(error.errorString());
        if (!document.isObject()) throw ModelParseError(u"the arguments are not a JSON object"_s);
        const QJsonObject json = document.object();
        // Arguments for another kind of window: not ours to read.
        if (json.value("type"_L1) != QJsonValue(u"mediaPreview"_s)) return std::nullopt;

        const JsonRecord record(json);
        MediaPreviewWindowArguments arguments;
        // An absent source keeps the struct's default, "message".
        arguments.source = ModelJson::stringOr(record, u"source", arguments.source);
        for (const QJsonValue &message : objectList(record, u"messages"))
            arguments.messages.append(MessageModel::fromJson(message.toObject()));
        for (const QJsonValue &file : objectList(record, u"cloudFiles"))
            arguments.cloudFiles.append(CloudFileModel::fromMap(file.toObject()));
        arguments.initialIndex = wholeNumber(record, u"initialIndex").value_or(0);
        arguments.currentUserId = ModelJson::optionalString(record, u"currentUserId");
        // Unlike initialIndex, which becomes 0 when absent, a missing threshold stays none, so
        // that it differs from a threshold of 0.
        arguments.cacheThreshold = wholeNumber(record, u"cacheThreshold");
        return arguments;
    } catch (const ModelParseError &error) {
        Logger::warning(u"解析媒体预览窗口参数失败: "_s + error.message(), kMediaPreviewArgumentsTag);
        return std::nullopt;
    }
}

OrderedJsonObject MediaPreviewWindowArguments::toJson() const
{
    QJsonArray messageList;
    for (const MessageModel &message : messages)
        messageList.append(message.toJson());
    QJsonArray fileList;
    for (const CloudFileModel &file : cloudFiles) {
        // toMap keeps the kind under "type", fromMap reads it from "fileType".
        QJsonObject map = file.toMap().toJsonObject();
        map.insert("fileType"_L1, file.type.name());
        fileList.append(map);
    }
    // The "type" written here must equal the one tryParse compares with, or the child would
    // silently take the text for another window's. Empty optionals are written as null, which the
    // reader counts as absent.
    return {
        {u"type"_s, u"mediaPreview"_s},
        {u"source"_s, source},
        {u"messages"_s, messageList},
        {u"cloudFiles"_s, fileList},
        {u"initialIndex"_s, initialIndex},
        {u"currentUserId"_s, currentUserId ? QJsonValue(*currentUserId) : QJsonValue()},
        {u"cacheThreshold"_s, cacheThreshold ? QJsonValue(*cacheThreshold) : QJsonValue()},
    };
}

QVariantMap MediaPreviewWindowArguments::pageProperties() const
{
    QVariantList messageValues;
    for (const MessageModel &message : messages)
        messageValues.append(QVariant::fromValue(message));
    QVariantList fileValues;
    for (const CloudFileModel &file : cloudFiles)
        fileValues.append(QVariant::fromValue(file));
    // A missing user and an empty user id look the same to the page, whereas a missing threshold
    // is an invalid QVariant and stays distinct from 0.
    return {{u"source"_s, source},
            {u"messages"_s, messageValues},
            {u"cloudFiles"_s, fileValues},
            {u"initialIndex"_s, initialIndex},
            {u"currentUserId"_s, currentUserId.value_or(QString())},
            {u"cacheThreshold"_s, cacheThreshold ? QVariant(*cacheThreshold) : QVariant()}};
}

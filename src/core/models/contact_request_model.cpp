/*
 * Reads a friend request from JSON, writes it back and hands its greetings to QML. The ids,
 * status, dates and message list must be there, while either user record may be missing. Greetings
 * stay raw JSON objects: their keys are not checked here, and toJson writes them out as they came.
 */
#include "core/models/contact_request_model.h"

#include "core/models/model_json.h"
#include "core/models/model_parse_error.h"
#include "core/utils/logger.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;
using namespace ModelJson;

namespace {
QList<QJsonObject> readMessages(const JsonRecord &record)
{
    const QJsonValue value = record.value(u"messages");
    // Null is refused here like any other value that is not an array; an empty array passes and
    // gives no greetings.
    if (!value.isArray()) failType(u"messages", "a list"_L1, value);
    const QJsonArray array = value.toArray();
    QList<QJsonObject> messages;
    messages.reserve(array.size());
    // Counted by index so that a failure can report the position: in [{}, 5] the second element
    // fails with i = 1.
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue element = array.at(i);
        if (!element.isObject()) failElement(u"messages", i, "an object"_L1, element);
        messages.append(element.toObject());
    }
    return messages;
}

std::optional<UserModel> readUser(const JsonRecord &record, QStringView key)
{
    const auto user = optionalObject(record, key);
    // Absence alone gives none. An object that is there goes to UserModel, and an error it throws
    // is not caught here, so it fails the whole request.
    if (!user) return std::nullopt;
    return UserModel::fromJson(*user);
}
} // namespace

ContactRequestModel ContactRequestModel::fromJson(const QJsonObject &json)
{
    try {
        const JsonRecord record(json);
        ContactRequestModel request;
        request.objectId = requiredString(record, u"objectId");
        request.userId = requiredString(record, u"userId");
        request.messages = readMessages(record);
        request.toUserId = requiredString(record, u"toUserId");
        request.user = readUser(record, u"user");
        request.toUser = readUser(record, u"toUser");
        request.status = requiredString(record, u"status");
        request.createdAt = requiredDate(record, u"createdAt");
        request.updatedAt = requiredDate(record, u"updatedAt");
        return request;
    } catch (ModelParseError &error) {
        error.addReader("ContactRequestModel.fromJson"_L1);
        Logger::error("ContactRequestModel.fromJson error: "_L1 + error.message());
        throw;
    }
}

QJsonObject ContactRequestModel::toJson() const
{
    QJsonArray messageList;
    for (const QJsonObject &message : messages)
        messageList.append(message);
    return QJsonObject{
        {u"objectId"_s, objectId},
        {u"userId"_s, userId},
        {u"messages"_s, messageList},
        {u"toUserId"_s, toUserId},
        {u"user"_s, user ? QJsonValue(user->toJson()) : QJsonValue(QJsonValue::Null)},
        {u"toUser"_s, toUser ? QJsonValue(toUser->toJson()) : QJsonValue(QJsonValue::Null)},
        {u"status"_s, status},
        {u"createdAt"_s, createdAt.toString()},
        {u"updatedAt"_s, updatedAt.toString()},
    };
}

QVariantList ContactRequestModel::qmlMessages() const
{
    QVariantList list;
    list.reserve(messages.size());
    // Order is kept, and each object becomes a QVariantMap, which QML can read by property name.
    for (const QJsonObject &message : messages)
        list.append(message.toVariantMap());
    return list;
}

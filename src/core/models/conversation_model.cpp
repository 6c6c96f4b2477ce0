/*
 * Reads one member's record of a conversation from JSON, writes it back and makes changed copies.
 * The id, type, user id and status are required; the other fields have a fallback when absent. The
 * shared conversation is parsed by ConversationInfo, whose parse errors pass through the catch
 * here, which adds this reader's name and logs them.
 */
#include "core/models/conversation_model.h"

#include "core/models/model_json.h"
#include "core/models/model_parse_error.h"
#include "core/utils/logger.h"

using namespace Qt::StringLiterals;
using namespace ModelJson;

namespace {
ConversationInfo readInfo(const JsonRecord &record)
{
    const QJsonValue value = record.value(u"info");
    // A missing, null or wrongly typed `info` ends here, so the member always holds a value and
    // toJson needs no null case for it. An object, even {}, goes to the parser.
    if (!value.isObject()) return ConversationInfo::empty();
    return ConversationInfo::fromJson(value.toObject());
}

std::optional<UserModel> readToUser(const JsonRecord &record)
{
    const QJsonValue value = record.value(u"toUser");
    // A blank placeholder must become none before UserModel sees it, or parsing it could fail the
    // whole conversation.
    if (isBlankObject(value)) return std::nullopt;
    return UserModel::fromJson(value.toObject());
}
} // namespace

ConversationModel ConversationModel::fromJson(const QJsonObject &json)
{
    try {
        const JsonRecord record(json);
        ConversationModel conversation;
        conversation.objectId = requiredString(record, u"objectId");
        conversation.createdAt = sanitizedDateOrNow(record, u"createdAt");
        conversation.updatedAt = sanitizedDateOrNow(record, u"updatedAt");
        conversation.type = requiredString(record, u"type");
        conversation.userId = requiredString(record, u"userId");
        conversation.status = requiredString(record, u"status");
        conversation.isTop = boolOr(record, u"isTop", false);
        conversation.isMute = boolOr(record, u"isMute", false);
        conversation.isShowNickname = boolOr(record, u"isShowNickname", true);
        conversation.saveToContact = boolOr(record, u"saveToContact", false);
        conversation.nickname = optionalString(record, u"nickname");
        conversation.remark = optionalString(record, u"remark");
        conversation.unreadCount = countOrZero(record.value(u"unreadCount"));
        conversation.name = optionalString(record, u"name");
        conversation.readNoticeId = optionalString(record, u"readNoticeId");
        conversation.info = readInfo(record);
        conversation.toUser = readToUser(record);
        // Unlike the two dates above, this one has no fallback to the current time, which would
        // give a deletion time to every conversation that lacks one.
        conversation.deleteAt = sanitizedDate(record.value(u"deleteAt"));
        return conversation;
    } catch (ModelParseError &error) {
        error.addReader("ConversationModel.fromJson"_L1);
        Logger::error(u"ConversationModel.fromJson error"_s, {}, error.message(), error.stackTrace());
        // The record can carry user records and the last message, so it is logged through
        // redactedText and not as raw JSON.
        Logger::error(u"JSON data: "_s + redactedText(json));
        throw;
    }
}

QJsonObject ConversationModel::toJson() const
{
    return QJsonObject{
        {u"objectId"_s, objectId},
        {u"createdAt"_s, createdAt.toString()},
        {u"updatedAt"_s, updatedAt.toString()},
        {u"type"_s, type},
        {u"userId"_s, userId},
        {u"status"_s, status},
        {u"isTop"_s, isTop},
        {u"isMute"_s, isMute},
        {u"isShowNickname"_s, isShowNickname},
        {u"saveToContact"_s, saveToContact},
        {u"nickname"_s, ModelJson::toJson(nickname)},
        {u"remark"_s, ModelJson::toJson(remark)},
        {u"unreadCount"_s, unreadCount},
        {u"name"_s, ModelJson::toJson(name)},
        {u"readNoticeId"_s, ModelJson::toJson(readNoticeId)},
        {u"info"_s, info.toJson()},
        {u"toUser"_s, toUser ? QJsonValue(toUser->toJson()) : QJsonValue(QJsonValue::Null)},
        {u"deleteAt"_s, ModelJson::toJson(deleteAt)},
    };
}

ConversationModel ConversationModel::copyWith(const Changes &changes) const
{
    ConversationModel copy = *this;
    // Nullopt means "keep", so a copy can set or replace deleteAt but not clear it; readNoticeId
    // and toUser follow the same rule.
    if (changes.deleteAt) copy.deleteAt = changes.deleteAt;
    if (changes.info) copy.info = *changes.info;
    if (changes.readNoticeId) copy.readNoticeId = changes.readNoticeId;
    if (changes.status) copy.status = *changes.status;
    if (changes.toUser) copy.toUser = changes.toUser;
    // Tests whether a count was given, not whether it is nonzero: a given 0 resets an unread count
    // of 5 to 0, while nullopt leaves it at 5.
    if (changes.unreadCount) copy.unreadCount = *changes.unreadCount;
    // Changing other members does not move updatedAt; it keeps its old value unless the caller
    // passes a new one.
    if (changes.updatedAt) copy.updatedAt = *changes.updatedAt;
    return copy;
}

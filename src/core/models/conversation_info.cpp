/*
 * Reads the shared conversation record from JSON, writes it back, and derives copies and a QML
 * user list from it. Plain fields fall back to a default or none when absent, and the nested
 * readers drop blank placeholders, so a sparse record still parses. An error inside a nested
 * record ends the whole read and goes on to the caller with this reader's name added.
 */
#include "core/models/conversation_info.h"

#include "core/models/model_json.h"
#include "core/models/model_parse_error.h"
#include "core/utils/clock.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;
using namespace ModelJson;

namespace {
// Entries that are empty placeholders are left out, in order; every entry
// left must then be a complete user.
std::optional<QList<UserModel>> readUsers(const JsonRecord &record)
{
    const QJsonValue value = record.value(u"users");
    // Null and missing give nullopt, which stays distinct from an empty array; any other value
    // that is not an array is an error.
    if (value.isNull() || value.isUndefined()) return std::nullopt;
    if (!value.isArray()) failType(u"users", "a list"_L1, value);
    const QJsonArray array = value.toArray();
    QList<UserModel> users;
    users.reserve(array.size());
    for (const QJsonValue &element : array) {
        // Skipping makes the result shorter than the source, so positions do not carry over: [{},
        // user] gives one user at index 0. An array of blanks alone gives an empty list, not
        // nullopt.
        if (isBlankObject(element)) continue;
        users.append(UserModel::fromJson(element.toObject()));
    }
    return users;
}

std::optional<MessageModel> readLastMessage(const JsonRecord &record)
{
    const QJsonValue value = record.value(u"lastMessage");
    // The blank test has to come before toObject(), which returns an empty object for null instead
    // of failing; a conversation without messages would otherwise be parsed as an empty message.
    if (isBlankObject(value)) return std::nullopt;
    return MessageModel::fromJson(value.toObject());
}

std::optional<ConversationNotice> readNotice(const JsonRecord &record)
{
    const QJsonValue value = record.value(u"notice");
    if (isBlankObject(value)) return std::nullopt;
    return ConversationNotice::fromJson(value.toObject());
}
} // namespace

ConversationInfo ConversationInfo::fromJson(const QJsonObject &json)
{
    try {
        const JsonRecord record(json);
        ConversationInfo info;
        info.objectId = stringOr(record, u"objectId", QString());
        // Each date falls back on its own. Since the fallback is the current time, reading the
        // same dateless record twice can give two values that operator== finds unequal.
        info.createdAt = sanitizedDateOrNow(record, u"createdAt");
        info.updatedAt = sanitizedDateOrNow(record, u"updatedAt");
        info.userId = stringOr(record, u"userId", QString());
        info.name = optionalString(record, u"name");
        info.avatar = optionalString(record, u"avatar");
        info.status = stringOr(record, u"status", QString());
        info.type = stringOr(record, u"type", QString());
        info.notice = readNotice(record);
        info.members = stringListOr(record, u"members", {});
        info.users = readUsers(record);
        info.lastMessage = readLastMessage(record);
        info.isCustomAvatar = boolOr(record, u"isCustomAvatar", false);
        // The one switch that defaults to true. This matches the member's initializer, so a record
        // without the key agrees with empty().
        info.allowQrCodeJoin = boolOr(record, u"allowQrCodeJoin", true);
        info.needAdminApproval = boolOr(record, u"needAdminApproval", false);
        info.onlyAdminCanRename = boolOr(record, u"onlyAdminCanRename", false);
        info.leader = optionalString(record, u"leader");
        info.admins = stringListOr(record, u"admins", {});
        return info;
    } catch (ModelParseError &error) {
        // Not logged here: ConversationModel::fromJson catches the rethrown error and logs it, so
        // a log line here would report it twice.
        error.addReader("ConversationInfo.fromJson"_L1);
        throw;
    }
}

ConversationInfo ConversationInfo::empty()
{
    ConversationInfo info;
    // Only the dates need setting, as the other members' initial values already describe an empty
    // record.
    info.createdAt = IsoDateTime::fromDateTime(now());
    info.updatedAt = IsoDateTime::fromDateTime(now());
    return info;
}

QJsonObject ConversationInfo::toJson() const
{
    // Starts as null so that unset users are written as null and an empty list as [], the same
    // difference readUsers makes when reading.
    QJsonValue userList(QJsonValue::Null);
    if (users) {
        QJsonArray array;
        for (const UserModel &user : *users)
            array.append(user.toJson());
        userList = array;
    }
    return QJsonObject{
        {u"objectId"_s, objectId},
        {u"createdAt"_s, createdAt.toString()},
        {u"updatedAt"_s, updatedAt.toString()},
        {u"userId"_s, userId},
        {u"name"_s, ModelJson::toJson(name)},
        {u"avatar"_s, ModelJson::toJson(avatar)},
        {u"status"_s, status},
        {u"type"_s, type},
        {u"notice"_s, notice ? QJsonValue(notice->toJson()) : QJsonValue(QJsonValue::Null)},
        {u"members"_s, QJsonArray::fromStringList(members)},
        {u"users"_s, userList},
        {u"lastMessage"_s, lastMessage ? QJsonValue(lastMessage->toJson()) : QJsonValue(QJsonValue::Null)},
        {u"isCustomAvatar"_s, isCustomAvatar},
        {u"allowQrCodeJoin"_s, allowQrCodeJoin},
        {u"needAdminApproval"_s, needAdminApproval},
        {u"onlyAdminCanRename"_s, onlyAdminCanRename},
        {u"leader"_s, ModelJson::toJson(leader)},
        {u"admins"_s, QJsonArray::fromStringList(admins)},
    };
}

ConversationInfo ConversationInfo::copyWith(const MessageModel &newLastMessage, const IsoDateTime &newUpdatedAt) const
{
    ConversationInfo copy = *this;
    // Nothing is compared here: an older message or an earlier time replaces the current one just
    // the same, so the caller decides what counts as newer.
    copy.lastMessage = newLastMessage;
    copy.updatedAt = newUpdatedAt;
    return copy;
}

QVariantList ConversationInfo::qmlUsers() const
{
    QVariantList list;
    // QML gets an empty list here too, so it cannot tell unset users from none.
    if (!users) return list;
    list.reserve(users->size());
    for (const UserModel &user : *users)
        list.append(QVariant::fromValue(user));
    return list;
}

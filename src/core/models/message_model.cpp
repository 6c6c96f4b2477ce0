/*
 * Converts a chat message between server JSON and MessageModel, and derives changed copies of it.
 * Reading fills a fresh local message field by field, so a parse error on any field leaves the
 * caller with an exception and no half-filled message. Writing and copying leave the source
 * message untouched.
 */
#include "core/models/message_model.h"

#include "core/models/message_content.h"
#include "core/models/model_json.h"
#include "core/models/model_parse_error.h"
#include "core/utils/logger.h"

using namespace Qt::StringLiterals;
using namespace ModelJson;

MessageModel MessageModel::fromJson(const QJsonObject &json)
{
    try {
        const JsonRecord record(json);
        MessageModel message;
        message.objectId = requiredString(record, u"objectId");
        message.createdAt = requiredDate(record, u"createdAt");
        message.userId = requiredString(record, u"userId");
        message.nickname = optionalString(record, u"nickname");
        message.conversationId = optionalString(record, u"conversationId");
        // A peer's content never names files on this machine.
        message.content = MessageContent::withoutLocalKeys(requiredObject(record, u"content"));
        message.status = optionalString(record, u"status");
        message.replyToMessageId = optionalString(record, u"replyToMessageId");
        message.atUserIds = optionalStringList(record, u"atUserIds");
        message.isRevoked = boolOr(record, u"isRevoked", false);
        message.originalContent = optionalString(record, u"originalContent");
        message.readCount = intOr(record, u"readCount", 0);
        return message;
    } catch (ModelParseError &error) {
        // Caught by non-const reference so that the reader's name is added to the very exception
        // that the bare throw below passes on to the caller.
        error.addReader("MessageModel.fromJson"_L1);
        Logger::error(u"MessageModel.fromJson error"_s, {}, error.message(), error.stackTrace());
        Logger::error(u"JSON data: "_s + redactedText(json));
        throw;
    }
}

QJsonObject MessageModel::toJson() const
{
    // The helper needs its ModelJson:: qualifier, because inside this member function a plain
    // toJson would find the member itself. The content is written as held, including any "path" or
    // "bytes" in it.
    return QJsonObject{
        {u"objectId"_s, objectId},
        {u"createdAt"_s, createdAt.toString()},
        {u"userId"_s, userId},
        {u"nickname"_s, ModelJson::toJson(nickname)},
        {u"conversationId"_s, ModelJson::toJson(conversationId)},
        {u"content"_s, content},
        {u"status"_s, ModelJson::toJson(status)},
        {u"replyToMessageId"_s, ModelJson::toJson(replyToMessageId)},
        {u"atUserIds"_s, ModelJson::toJson(atUserIds)},
        {u"isRevoked"_s, isRevoked},
        {u"originalContent"_s, ModelJson::toJson(originalContent)},
        {u"readCount"_s, readCount},
    };
}

MessageModel MessageModel::copyWith(const Changes &changes) const
{
    MessageModel copy = *this;
    if (changes.content) copy.content = *changes.content;
    if (changes.createdAt) copy.createdAt = *changes.createdAt;
    // Tests whether a value was given, not the value itself, so an explicit false is applied too.
    if (changes.isRevoked) copy.isRevoked = *changes.isRevoked;
    // An empty optional means "keep", so a copy can replace this text or the status but cannot
    // reset either to none: "sending" with no status change stays "sending".
    if (changes.originalContent) copy.originalContent = changes.originalContent;
    if (changes.status) copy.status = changes.status;
    return copy;
}

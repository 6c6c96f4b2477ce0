/*
 * Turns the pinned notice into JSON and back; toJson writes both values as strings, even empty
 * ones, so its output has the two keys that fromJson requires.
 */
#include "core/models/conversation_notice.h"

#include "core/models/model_json.h"
#include "core/models/model_parse_error.h"

using namespace Qt::StringLiterals;

ConversationNotice ConversationNotice::fromJson(const QJsonObject &json)
{
    try {
        const JsonRecord record(json);
        ConversationNotice notice;
        notice.objectId = ModelJson::requiredString(record, u"objectId");
        notice.text = ModelJson::requiredString(record, u"text");
        return notice;
    } catch (ModelParseError &error) {
        // The error is caught by reference, so the added name stays on it when it is rethrown.
        error.addReader("ConversationNotice.fromJson"_L1);
        throw;
    }
}

QJsonObject ConversationNotice::toJson() const
{
    return QJsonObject{{u"objectId"_s, objectId}, {u"text"_s, text}};
}

/*
 * Reads a reported call field by field from JSON, letting absent keys fall back and type errors
 * escape to the caller.
 */
#include "core/api/active_call_info.h"

#include "core/models/model_json.h"
#include "core/models/model_parse_error.h"

using namespace Qt::StringLiterals;
using namespace ModelJson;

ActiveCallInfo ActiveCallInfo::fromJson(const QJsonObject &json)
{
    try {
        const JsonRecord record(json);
        ActiveCallInfo call;
        call.sessionId = stringOr(record, u"sessionId", QString());
        call.roomId = stringOr(record, u"roomId", QString());
        call.callerUserId = stringOr(record, u"callerUserId", QString());
        call.callerName = stringOr(record, u"callerName", QString());
        call.callerAvatar = optionalString(record, u"callerAvatar");
        // The fallback is the member's own initial value, so an absent type stays "voice".
        call.callType = stringOr(record, u"callType", call.callType);
        call.conversationId = stringOr(record, u"conversationId", QString());
        (void)optionalInt(record, u"participantCount");
        (void)optionalString(record, u"createdAt");
        return call;
    } catch (ModelParseError &error) {
        // The caught object itself is extended and rethrown, so the reader's name travels up with
        // it.
        error.addReader("ActiveCallInfo.fromJson"_L1);
        throw;
    }
}

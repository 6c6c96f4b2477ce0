/*
 * Builds JSON replies for the fake server; envelope() puts its arguments into one object and
 * passes that to json(), so its HTTP status is 200 whatever `code` says.
 */
#include "fake_response.h"

#include "core/utils/json_text.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

FakeResponse FakeResponse::json(const QJsonValue &value, int status)
{
    FakeResponse response;
    response.status = status;
    response.headers.emplaceBack("Content-Type", "application/json");
    response.body = JsonText::compact(value);
    response.bodyValue = value;
    // Shares the buffer of `body`, which is what writtenValue() checks.
    response.bodyValueText = response.body;
    return response;
}

FakeResponse FakeResponse::envelope(int code, const QString &message, const QJsonValue &data)
{
    QJsonObject reply{{u"code"_s, code}, {u"message"_s, message}};
    if (!data.isUndefined()) reply.insert(u"data"_s, data);
    return json(reply);
}

#pragma once

#include "core/api/api_error.h"
#include "core/api/api_reply.h"
#include "fake_response.h"
#include "run_task.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <utility>

// The text a feature API call fails with (ApiError); empty when it succeeded.
template <typename T>
QString apiErrorText(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const ApiError &error) {
        return error.message();
    }
    return {};
}

// The server's reply {code} with neither message nor data.
inline FakeResponse codeOnlyReply(int code)
{
    return FakeResponse::json(QJsonObject{{QStringLiteral("code"), code}});
}

// A refusal a server may send, and what every feature API makes of it: the
// error text the call fails with, and whether the expired-session handling starts.
struct ApiRefusal
{
    const char *name;
    QJsonValue reply;
    QString error;
    bool unauthorized;
};

// The refusals of a call whose own default text is `defaultText`.
inline QList<ApiRefusal> apiRefusals(const QString &defaultText)
{
    using namespace Qt::StringLiterals;
    return {
        {"no message gives the default", QJsonObject{{u"code"_s, 500}}, defaultText, false},
        {"a null message gives the default", QJsonObject{{u"code"_s, 500}, {u"message"_s, QJsonValue::Null}},
         defaultText, false},
        {"the server's message", QJsonObject{{u"code"_s, 403}, {u"message"_s, u"无权访问"_s}}, u"无权访问"_s, false},
        {"code 200 as text is a refusal", QJsonObject{{u"code"_s, u"200"_s}, {u"data"_s, QJsonObject()}}, defaultText,
         false},
        {"not an envelope", QJsonArray{200}, defaultText, false},
        {"401 starts the expired-session handling once", QJsonObject{{u"code"_s, 401}, {u"message"_s, u"登录已过期"_s}},
         u"登录已过期"_s, true},
        {"401 without a message", QJsonObject{{u"code"_s, 401}}, defaultText, true},
    };
}

// Answers with `reply` through `script` and runs `call`: the text it failed
// with, and how often the expired-session handling started.
template <typename Script, typename Call>
std::pair<QString, int> refusedCall(Script script, const QJsonValue &reply, Call call)
{
    int handled = 0;
    ApiReply::setUnauthorizedHandler([&handled] { ++handled; });
    // In the clear: a sealed body without a code reads as a success.
    FakeResponse response = FakeResponse::json(reply);
    response.encrypt = false;
    script(response);
    const QString error = apiErrorText(call());
    return {error, handled};
}

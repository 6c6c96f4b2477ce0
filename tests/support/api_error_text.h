#pragma once

#include "core/api/api_error.h"
#include "fake_response.h"
#include "run_task.h"

#include <QJsonObject>
#include <QString>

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

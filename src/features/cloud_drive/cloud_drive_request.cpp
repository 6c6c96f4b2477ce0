#include "features/cloud_drive/cloud_drive_request.h"

#include "core/api/api_reply.h"
#include "core/api/api_service.h"
#include "core/api/http_request.h"
#include "core/models/model_parse_error.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "shared/constants/theme_extensions.h"

#include <QJsonArray>
#include <QQuickItem>

using namespace Qt::StringLiterals;

QCoro::Task<bool> CloudDriveRequest::postChange(QPointer<QObject> owner, ApiService &api, QString path,
                                                QJsonObject body, QString successText, QString failureText,
                                                QPointer<QQuickItem> context)
{
    const quint64 session = api.sessionGeneration();
    bool done = false;
    try {
        co_await ApiReply::post(api, path, jsonBody(body), failureText);
        done = true;
    } catch (const std::exception &error) {
        Logger::info(path + u" failed: "_s + errorText(error), u"CloudDrive"_s);
    }
    if (!owner || session != api.sessionGeneration()) co_return false;
    if (!done) {
        ThemeExtensions::instance().showErrorSnackBar(context, failureText);
        co_return false;
    }
    ThemeExtensions::instance().showSuccessSnackBar(context, successText);
    co_return true;
}

QCoro::Task<QList<QJsonObject>> CloudDriveRequest::listMaps(ApiService &api, QString path, QString failureText)
{
    const QJsonValue data = co_await ApiReply::post(api, path, jsonBody({}), failureText);
    const QJsonValue list = data.toObject().value("list"_L1);
    if (!list.isArray()) throw ModelParseError(path + u": data.list is not a list"_s);
    QList<QJsonObject> maps;
    const QJsonArray entries = list.toArray();
    maps.reserve(entries.size());
    for (const QJsonValue &entry : entries) {
        if (!entry.isObject()) throw ModelParseError(path + u": an entry is not a map"_s);
        maps.append(entry.toObject());
    }
    co_return maps;
}

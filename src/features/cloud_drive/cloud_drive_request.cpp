/*
 * Sends the drive's listing and change requests and turns listing entries into file models. A
 * listing goes through listMaps, which checks its shape, and its maps can then go to readFiles,
 * which picks between a plain loop and slices on the global thread pool. Failures of a listing
 * reach the caller as exceptions, whereas postChange catches them and answers with a bool and a
 * snack bar. Texts and maps are taken by value so that they live in the coroutine across its
 * waits; the ApiService is a reference and must outlive them.
 */
#include "features/cloud_drive/cloud_drive_request.h"

#include "core/api/api_reply.h"
#include "core/api/api_service.h"
#include "core/api/http_request.h"
#include "core/models/cloud_file_model.h"
#include "core/models/model_parse_error.h"
#include "core/utils/background_task.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "shared/constants/theme_extensions.h"

#include <QJsonArray>
#include <QQuickItem>
#include <QThreadPool>

#include <algorithm>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
// Below this many entries a listing is read at once: handing it to other
// threads would cost more than it saves. A full recycle bin (10 000) takes
// some 40 ms to read on one core.
constexpr qsizetype kCloudDriveParallelReadEntries = 2000;
// Sets how many slices are wanted, not their exact size: the thread count may cap the slices and
// make them longer.
constexpr qsizetype kCloudDriveReadSliceEntries = 1000;

QList<CloudFileModel> cloudDriveReadInOrder(const QList<QJsonObject> &maps)
{
    QList<CloudFileModel> files;
    files.reserve(maps.size());
    for (const QJsonObject &map : maps)
        files.append(CloudFileModel::fromMap(map));
    return files;
}
} // namespace

QCoro::Task<QList<CloudFileModel>> CloudDriveRequest::readFiles(QList<QJsonObject> maps)
{
    if (maps.size() < kCloudDriveParallelReadEntries) co_return cloudDriveReadInOrder(maps);

    QThreadPool &pool = *QThreadPool::globalInstance();
    // With 4 threads, 10000 entries ask for 10 slices and get 4 of 2500; 2500 entries get 2 of
    // 1250. The inner max keeps the upper bound from falling below 1, which clamp requires.
    const qsizetype slices =
        std::clamp<qsizetype>(maps.size() / kCloudDriveReadSliceEntries, 1, std::max(1, pool.maxThreadCount()));
    // Every slice starts at once; each stops quietly at a refused entry.
    std::vector<QCoro::Task<std::optional<QList<CloudFileModel>>>> reads;
    reads.reserve(size_t(slices));
    for (qsizetype slice = 0; slice < slices; ++slice) {
        // Multiplying before dividing spreads the remainder and makes each end the next slice's
        // begin, so no entry is skipped or read twice.
        const qsizetype begin = maps.size() * slice / slices;
        const qsizetype end = maps.size() * (slice + 1) / slices;
        // The list is captured by value: the copy shares its data, so it costs little, and it
        // keeps the entries alive for the worker. Reading with at() does not detach it.
        reads.push_back(runInBackground(pool, [maps, begin, end]() -> std::optional<QList<CloudFileModel>> {
            QList<CloudFileModel> files;
            files.reserve(end - begin);
            try {
                for (qsizetype i = begin; i < end; ++i)
                    files.append(CloudFileModel::fromMapUnlogged(maps.at(i)));
            } catch (const ModelParseError &) {
                return std::nullopt;
            }
            return files;
        }));
    }
    QList<CloudFileModel> files;
    files.reserve(maps.size());
    bool refused = false;
    // Awaiting in slice order restores the listing's order, whichever slice finishes first. The
    // loop goes on after a refusal, so no slice is still running when the entries are read again.
    for (auto &read : reads) {
        std::optional<QList<CloudFileModel>> slice = co_await std::move(read);
        if (!slice) refused = true;
        if (!refused) files.append(std::move(*slice));
    }
    // Read again in order, here: fromMap then logs and throws the first refusal.
    if (refused) co_return cloudDriveReadInOrder(maps);
    co_return files;
}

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
    // Tested after success and failure alike, before any snack bar. False therefore does not prove
    // that the server changed nothing.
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
    // Data that is not a map gives an undefined "list" and is refused here too; an empty list is
    // valid and gives no maps.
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

#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

class ApiService;
struct CloudFileModel;
class QObject;
class QQuickItem;

// The change requests of the drive's own pages (shared folders, the bin).
namespace CloudDriveRequest {
// POSTs an empty map to `path` and gives the maps of the reply's data
// "list". Throws for a failed request (ApiReply's rules), for data without
// such a list and for an entry that is not a map.
QCoro::Task<QList<QJsonObject>> listMaps(ApiService &api, QString path, QString failureText);

// The entries of a listing as drive files, in their order. A long listing
// is read in slices on the thread pool; an entry that CloudFileModel::fromMap
// refuses fails the whole read with its error and its log line, the first
// refused entry's, as reading them one by one would.
QCoro::Task<QList<CloudFileModel>> readFiles(QList<QJsonObject> maps);

// POSTs `body` to `path`. True once the server answered code 200 while
// `owner` and the session it began under still stand, after `successText`
// in a snack bar over `context`; false otherwise, after `failureText` there
// when the owner and the session still stand.
QCoro::Task<bool> postChange(QPointer<QObject> owner, ApiService &api, QString path, QJsonObject body,
                             QString successText, QString failureText, QPointer<QQuickItem> context);
} // namespace CloudDriveRequest

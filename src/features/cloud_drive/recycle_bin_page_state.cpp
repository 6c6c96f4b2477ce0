/*
 * Loads the recycle bin into a RecycleBinListModel, carries out restore, delete and empty
 * requests, and supplies texts and colours for the entries. The invokable actions start coroutines
 * without waiting for them; all three go through postAction, which posts the change and, when it
 * worked, starts a fresh load. Restore and empty also raise m_driveChanged, which is not lowered
 * again. Coroutines that use members after a wait hold a QPointer to this object, since it may be
 * destroyed meanwhile.
 */
#include "features/cloud_drive/recycle_bin_page_state.h"

#include "core/api/api_service.h"
#include "core/models/cloud_file_model.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/cloud_drive/cloud_drive_request.h"
#include "features/cloud_drive/cloud_file_presentation.h"
#include "features/cloud_drive/recycle_bin_list_model.h"
#include "shared/constants/theme_extensions.h"

#include <QQuickItem>

using namespace Qt::StringLiterals;

namespace {
ApiService *g_recycleBinTestingApi = nullptr;
} // namespace

RecycleBinPageState::RecycleBinPageState(QObject *parent)
    : RecycleBinPageState(g_recycleBinTestingApi ? *g_recycleBinTestingApi : ApiService::instance(), parent)
{
}

RecycleBinPageState::RecycleBinPageState(ApiService &api, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_model(new RecycleBinListModel(this))
{
}

RecycleBinPageState::~RecycleBinPageState() = default;

void RecycleBinPageState::setApiServiceForTesting(ApiService *api)
{
    // Read only by the constructor without an ApiService argument, so states already built keep
    // the service they have. The pointer is not owned.
    g_recycleBinTestingApi = api;
}

QQuickItem *RecycleBinPageState::context() const
{
    return m_context;
}

void RecycleBinPageState::setContext(QQuickItem *context)
{
    if (m_context == context) return;
    m_context = context;
    emit contextChanged();
}

int RecycleBinPageState::count() const
{
    return m_model->count();
}

QString RecycleBinPageState::formatRelativeTime(const QDateTime &time, const QDateTime &now)
{
    // Whole units, cut toward zero: a time ahead of now gives nothing above 0.
    const qint64 seconds = time.secsTo(now);
    // Each division drops the remainder and the largest unit above 0 wins: 90000 seconds is 1 day,
    // 7199 seconds is 1 hour, and 59 seconds falls through to the last text.
    if (const qint64 days = seconds / 86400; days > 0) return QString::number(days) + u"天前"_s;
    if (const qint64 hours = seconds / 3600; hours > 0) return QString::number(hours) + u"小时前"_s;
    if (const qint64 minutes = seconds / 60; minutes > 0) return QString::number(minutes) + u"分钟前"_s;
    return u"刚刚"_s;
}

QString RecycleBinPageState::formatAbsoluteTime(const QDateTime &time)
{
    // The fields in the date-time's own zone, unconverted.
    const QDate date = time.date();
    const QTime clock = time.time();
    return u"%1-%2-%3 %4:%5"_s.arg(date.year())
        .arg(date.month(), 2, 10, QChar(u'0'))
        .arg(date.day(), 2, 10, QChar(u'0'))
        .arg(clock.hour(), 2, 10, QChar(u'0'))
        .arg(clock.minute(), 2, 10, QChar(u'0'));
}

QString RecycleBinPageState::sizeText(qint64 bytes)
{
    return bytes > 0 ? CloudFilePresentation::formatFileSize(bytes) : QString();
}

QString RecycleBinPageState::typeIcon(CloudFileType type)
{
    return type == CloudFileType::folder ? u"folder"_s : CloudFilePresentation::fileIconName(type);
}

QColor RecycleBinPageState::typeColor(CloudFileType type)
{
    // Folders are amber here; every other type keeps the drive's colour.
    return type == CloudFileType::folder ? QColor(0xFFFFC107) : CloudFilePresentation::fileIconColor(type);
}

QVariantMap RecycleBinPageState::entry(const QString &objectId) const
{
    for (const CloudFileModel &file : m_model->files()) {
        if (file.objectId != objectId) continue;
        return {{u"objectId"_s, file.objectId},
                {u"name"_s, file.name},
                {u"iconName"_s, typeIcon(file.type)},
                {u"iconColor"_s, typeColor(file.type)},
                {u"absoluteTime"_s, formatAbsoluteTime(file.updatedAt)}};
    }
    return {};
}

void RecycleBinPageState::load()
{
    QCoro::connect(loadRecycleBin(), this, [] {});
}

QCoro::Task<> RecycleBinPageState::loadRecycleBin()
{
    // Cleared by Qt when this object dies, so the code after the wait can tell before it touches a
    // member.
    const QPointer self(this);
    const quint64 session = m_api.sessionGeneration();
    // A count and not a flag, because loads can overlap: with two started and one finished,
    // loading stays true.
    ++m_loadsInFlight;
    emit changed();
    std::optional<QList<CloudFileModel>> loaded;
    try {
        const QList<QJsonObject> maps =
            co_await CloudDriveRequest::listMaps(m_api, QString::fromLatin1(kListPath), u"加载回收站失败"_s);
        loaded = co_await CloudDriveRequest::readFiles(maps);
    } catch (const std::exception &error) {
        // A failure is only logged here; loaded stays empty, and that picks the error branch
        // below.
        if (self) Logger::info(u"Failed to load the recycle bin: "_s + errorText(error), u"CloudDrive"_s);
    }
    if (!self) co_return;
    // Lowered before the session check, so a load whose list is dropped still stops counting as
    // loading.
    --m_loadsInFlight;
    // A list of another session is left alone.
    if (session == m_api.sessionGeneration()) {
        if (loaded)
            m_model->setFiles(std::move(*loaded));
        else
            ThemeExtensions::instance().showErrorSnackBar(m_context, u"加载回收站失败"_s);
    }
    // Sent after the model is filled, since count, canEmpty and showsEmptyState notify through
    // this signal.
    emit changed();
}

void RecycleBinPageState::restore(const QString &objectId)
{
    QCoro::connect(restoreFile(objectId), this, [](bool) {});
}

void RecycleBinPageState::permanentDelete(const QString &objectId)
{
    QCoro::connect(deleteFile(objectId), this, [](bool) {});
}

void RecycleBinPageState::emptyBin()
{
    QCoro::connect(emptyRecycleBin(), this, [](bool) {});
}

QCoro::Task<bool> RecycleBinPageState::restoreFile(QString objectId)
{
    const QPointer self(this);
    QJsonObject body;
    body.insert(u"fileId"_s, objectId);
    const bool done = co_await postAction(QString::fromLatin1(kRestorePath), body, u"文件已恢复"_s, u"恢复失败"_s);
    // The flag is announced once: a second restore finds it set and sends no further signal from
    // here.
    if (done && self && !m_driveChanged) {
        m_driveChanged = true;
        emit changed();
    }
    co_return done;
}

QCoro::Task<bool> RecycleBinPageState::deleteFile(QString objectId)
{
    // Unlike restore and empty, this leaves m_driveChanged alone, so a page that only deleted
    // entries does not report a change. The task of postAction is handed on as it is.
    return postAction(QString::fromLatin1(kDeletePath), QJsonObject{{u"fileId"_s, objectId}}, u"文件已永久删除"_s,
                      u"删除失败"_s);
}

QCoro::Task<bool> RecycleBinPageState::emptyRecycleBin()
{
    const QPointer self(this);
    const bool done =
        co_await postAction(QString::fromLatin1(kEmptyPath), QJsonObject{}, u"回收站已清空"_s, u"清空失败"_s);
    if (done && self && !m_driveChanged) {
        m_driveChanged = true;
        emit changed();
    }
    co_return done;
}

QCoro::Task<bool> RecycleBinPageState::postAction(QString path, QJsonObject body, QString successText,
                                                  QString failureText)
{
    const QPointer self(this);
    const bool done = co_await CloudDriveRequest::postChange(QPointer<QObject>(this), m_api, path, body, successText,
                                                             failureText, m_context);
    // The reload runs on by itself; the action's result neither waits for it nor depends on it.
    if (done && self) load();
    // False too when this object has gone, even if the server took the action.
    co_return done &&self;
}

// The gallery's file actions: the popup the page draws over itself (the
// action sheet or the detail dialog), the current item's details, and saving
// it through the save service.
#include "core/services/media_save_service.h"
#include "features/chat/widgets/media_preview/media_preview_controller.h"
#include "features/cloud_drive/cloud_file_presentation.h"
#include "features/media_preview/media_preview_adapter.h"

#include <QJsonValue>
#include <QQuickItem>

using namespace Qt::StringLiterals;

void MediaPreviewController::showFileActionMenu()
{
    setLocalPopup(u"actions"_s);
}

void MediaPreviewController::showFileDetail()
{
    if (count() == 0) return;
    setLocalPopup(u"detail"_s);
}

void MediaPreviewController::hideLocalPopup()
{
    setLocalPopup({});
}

void MediaPreviewController::setLocalPopup(const QString &popup)
{
    if (popup == m_localPopup) return;
    m_localPopup = popup;
    emit localPopupChanged();
}

void MediaPreviewController::setSaveServiceForTesting(MediaSaveService *service)
{
    s_saveServiceForTesting = service;
}

MediaSaveService &MediaPreviewController::saveService() const
{
    return m_saveService ? *m_saveService : MediaSaveService::instance();
}

QVariantMap MediaPreviewController::fileDetail() const
{
    if (m_currentIndex < 0 || m_currentIndex >= count()) return {};
    if (m_source == "cloud"_L1) {
        const CloudFileModel &file = m_cloudFiles.at(m_currentIndex);
        return {{u"title"_s, file.name},
                {u"type"_s, CloudFilePresentation::fileTypeName(file.type)},
                {u"size"_s, CloudFilePresentation::formatFileSize(file.fileSize)},
                {u"created"_s, detailDateText(file.createdAt)},
                {u"modified"_s, detailDateText(file.updatedAt)}};
    }
    const MessageModel &message = m_messages.at(m_currentIndex);
    const QJsonValue name = message.content.value("fileName"_L1);
    const QJsonValue type = message.content.value("type"_L1);
    // The kind as the message carries it ("video"), not in words: chat
    // content types are not the drive's kinds.
    const QString created = detailDateText(message.createdAt.toDateTime());
    return {
        {u"title"_s, name.isString() ? name.toString() : u"未知文件"_s},
        {u"type"_s, type.isString() ? type.toString() : u"未知类型"_s},
        {u"size"_s, CloudFilePresentation::formatFileSize(qint64(message.content.value("fileSize"_L1).toDouble(0)))},
        {u"created"_s, created},
        {u"modified"_s, created}};
}

QString MediaPreviewController::detailDateText(const QDateTime &time)
{
    // The date and time in the zone the value carries: no conversion to local time.
    const QDate date = time.date();
    const QTime clock = time.time();
    return u"%1-%2-%3 %4:%5"_s.arg(date.year())
        .arg(date.month(), 2, 10, QChar(u'0'))
        .arg(date.day(), 2, 10, QChar(u'0'))
        .arg(clock.hour(), 2, 10, QChar(u'0'))
        .arg(clock.minute(), 2, 10, QChar(u'0'));
}

void MediaPreviewController::handleSave(QQuickItem *context)
{
    QCoro::connect(saveCurrentItem(context), this, [] {});
}

QCoro::Task<> MediaPreviewController::saveCurrentItem(QPointer<QQuickItem> context)
{
    if (m_currentIndex < 0 || m_currentIndex >= count()) co_return;
    QString type;
    QString localFile = m_localPath;
    QString url;
    QString fileName;
    if (m_source == "cloud"_L1) {
        const QVariantMap item = MediaPreviewAdapter::fromCloudFile(m_cloudFiles.at(m_currentIndex));
        type = item.value(u"type"_s).toString();
        url = item.value(u"url"_s).toString();
        fileName = item.value(u"fileName"_s).toString();
    } else {
        const QJsonObject &content = m_messages.at(m_currentIndex).content;
        type = content.value("type"_L1).toString();
        if (localFile.isEmpty()) localFile = content.value("path"_L1).toString();
        url = content.value("url"_L1).toString();
        fileName = content.value("fileName"_L1).toString();
    }
    // No message id: the chat shows no progress for a save from the gallery.
    // The save service tells the user how it went; nothing here waits on it.
    MediaSaveService &service = saveService();
    if (type == "image"_L1)
        co_await service.saveImage(context, localFile, url);
    else if (type == "video"_L1)
        co_await service.saveVideo(context, localFile, url);
    else if (type == "audio"_L1 || type == "music"_L1 || type == "file"_L1)
        co_await service.saveAudio(context, localFile, url, fileName);
}

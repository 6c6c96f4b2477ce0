#pragma once

#include "features/chat/widgets/message_types/file_cache_watcher.h"
#include "features/chat/widgets/message_types/video_message_texts.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

// What a video message view shows and does: whether the video is in the
// file cache (its local path looked up first, then its URL; a video without
// a URL yet, being sent, counts as cached at once), the badge and the label,
// and its tap: a cached video asks to be opened in the gallery; an uncached
// one, unless it is being checked, downloaded or uploaded, offers the
// download dialog, whose download publishes its percentages under the
// message's id in the chat store and tells the other views of files to check
// again once it is done. Placed in the view beside two cache watchers.
class VideoMessageController : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY inputsChanged)
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY inputsChanged)
    // Whole seconds; 0 for none.
    Q_PROPERTY(double duration READ duration WRITE setDuration NOTIFY inputsChanged)
    // Bytes; anything but a number counts as none.
    Q_PROPERTY(QVariant fileSize READ fileSize WRITE setFileSize NOTIFY inputsChanged)
    Q_PROPERTY(QString messageId READ messageId WRITE setMessageId NOTIFY inputsChanged)
    Q_PROPERTY(bool uploading READ uploading WRITE setUploading NOTIFY inputsChanged)
    // Watch the path and the URL.
    Q_PROPERTY(FileCacheWatcher *pathWatcher READ pathWatcher WRITE setPathWatcher NOTIFY stateChanged)
    Q_PROPERTY(FileCacheWatcher *urlWatcher READ urlWatcher WRITE setUrlWatcher NOTIFY stateChanged)

    Q_PROPERTY(bool checking READ checking NOTIFY stateChanged)
    Q_PROPERTY(bool cached READ cached NOTIFY stateChanged)
    Q_PROPERTY(bool downloading READ downloading NOTIFY stateChanged)
    Q_PROPERTY(VideoMessageTexts::Badge badge READ badge NOTIFY stateChanged)
    Q_PROPERTY(QString badgeName READ badgeName NOTIFY stateChanged)
    Q_PROPERTY(QString label READ label NOTIFY inputsChanged)

public:
    explicit VideoMessageController(QQuickItem *parent = nullptr);
    ~VideoMessageController() override;

    QString url() const { return m_url; }
    void setUrl(const QString &url);
    QString path() const { return m_path; }
    void setPath(const QString &path);
    double duration() const { return m_duration; }
    void setDuration(double duration);
    QVariant fileSize() const { return m_fileSize; }
    void setFileSize(const QVariant &fileSize);
    QString messageId() const { return m_messageId; }
    void setMessageId(const QString &messageId);
    bool uploading() const { return m_uploading; }
    void setUploading(bool uploading);
    FileCacheWatcher *pathWatcher() const { return m_pathWatcher; }
    void setPathWatcher(FileCacheWatcher *watcher);
    FileCacheWatcher *urlWatcher() const { return m_urlWatcher; }
    void setUrlWatcher(FileCacheWatcher *watcher);

    bool checking() const;
    bool cached() const;
    bool downloading() const { return m_downloading; }
    VideoMessageTexts::Badge badge() const;
    QString badgeName() const { return VideoMessageTexts::badgeName(badge()); }
    QString label() const;

    Q_INVOKABLE void tap();

signals:
    void inputsChanged();
    void stateChanged();
    // The view opens the gallery at this message.
    void openRequested();

private:
    void watch(QPointer<FileCacheWatcher> &slot, QMetaObject::Connection &connection, FileCacheWatcher *watcher);
    void setDownloading(bool downloading);
    QCoro::Task<> showDownloadDialog();

    QString m_url;
    QString m_path;
    double m_duration = 0;
    QVariant m_fileSize;
    QString m_messageId;
    bool m_uploading = false;
    QPointer<FileCacheWatcher> m_pathWatcher;
    QPointer<FileCacheWatcher> m_urlWatcher;
    QMetaObject::Connection m_pathConnection;
    QMetaObject::Connection m_urlConnection;
    bool m_downloading = false;
};

#pragma once

#include "features/chat/widgets/message_types/file_cache_watcher.h"

#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <optional>

// What a file message view shows and does: its name, icon and colour by
// extension, its size and state word, and its tap: a cached file opens with
// the system's default application; an uncached one, unless it is being
// checked or downloaded, offers the download dialog, whose download
// publishes its percentages under the message's id in the chat store and
// tells the other views of files to check again once it is done. Placed in
// the view beside the view's cache watcher.
class FileMessageController : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // The content's "path" (or "url"): a local path, a server path or a URL.
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY inputsChanged)
    // The content's "fileName"; empty for none.
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName NOTIFY inputsChanged)
    // The content's "fileSize" in bytes; anything but a number counts as none.
    Q_PROPERTY(QVariant fileSize READ fileSize WRITE setFileSize NOTIFY inputsChanged)
    Q_PROPERTY(QString messageId READ messageId WRITE setMessageId NOTIFY inputsChanged)
    Q_PROPERTY(FileCacheWatcher *watcher READ watcher WRITE setWatcher NOTIFY watcherChanged)

    Q_PROPERTY(bool downloading READ downloading NOTIFY downloadChanged)
    // The share downloaded, 0 to 1; 0 also while the size is unknown.
    Q_PROPERTY(double progress READ progress NOTIFY downloadChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY inputsChanged)
    Q_PROPERTY(QString iconPath READ iconPath NOTIFY inputsChanged)
    Q_PROPERTY(QColor iconColor READ iconColor NOTIFY inputsChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged)

public:
    explicit FileMessageController(QQuickItem *parent = nullptr);
    ~FileMessageController() override;

    QString path() const { return m_path; }
    void setPath(const QString &path);
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &fileName);
    QVariant fileSize() const { return m_fileSize; }
    void setFileSize(const QVariant &fileSize);
    QString messageId() const { return m_messageId; }
    void setMessageId(const QString &messageId);
    FileCacheWatcher *watcher() const { return m_watcher; }
    void setWatcher(FileCacheWatcher *watcher);

    bool downloading() const { return m_downloading; }
    double progress() const { return m_progress; }
    QString displayName() const;
    QString iconPath() const;
    QColor iconColor() const;
    // The size, " • " and the state word; the size of a file without one is
    // read from the local file at each call.
    QString subtitle() const;

    Q_INVOKABLE void tap();

signals:
    void inputsChanged();
    void watcherChanged();
    void downloadChanged();
    void subtitleChanged();

private:
    bool checking() const;
    bool cached() const;
    std::optional<qint64> knownSize() const;
    void setDownload(bool downloading, double progress);
    QCoro::Task<> showDownloadDialog();

    QString m_path;
    QString m_fileName;
    QVariant m_fileSize;
    QString m_messageId;
    QPointer<FileCacheWatcher> m_watcher;
    QMetaObject::Connection m_watcherConnection;
    bool m_downloading = false;
    double m_progress = 0;
};

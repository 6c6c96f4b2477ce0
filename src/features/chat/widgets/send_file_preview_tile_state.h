#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

// One file of the send-files dialog: what its tile shows of `path` (a local
// path; "\" is read as "/"): the name, the size, the kind that picks the
// preview, the extension's icon, and for a video a frame taken once.
class SendFilePreviewTileState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(QString fileName READ fileName NOTIFY pathChanged)
    // From the last "." on, ".mp4"; "" without a point.
    Q_PROPERTY(QString extension READ extension NOTIFY pathChanged)
    // "image", "video", "audio", "music" or "file".
    Q_PROPERTY(QString kind READ kind NOTIFY pathChanged)
    // "" when the file does not exist or cannot be read.
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY pathChanged)
    // The file URL of an image's own picture; "" for other kinds.
    Q_PROPERTY(QString imageSource READ imageSource NOTIFY pathChanged)
    // The extension's icon, as an AppIcon takes it.
    Q_PROPERTY(QString icon READ icon NOTIFY pathChanged)
    Q_PROPERTY(QColor iconColor READ iconColor NOTIFY pathChanged)
    // The video's frame as a JPEG data URL, "" until it is taken (and when it
    // cannot be).
    Q_PROPERTY(QString videoThumbnail READ videoThumbnail NOTIFY videoThumbnailChanged)

public:
    static constexpr QSize kVideoFrameMaxSize{320, 320};
    static constexpr int kVideoFrameQuality = 80;

    using QObject::QObject;

    QString path() const { return m_path; }
    void setPath(const QString &path);
    QString fileName() const;
    QString extension() const;
    QString kind() const;
    QString sizeText() const;
    QString imageSource() const;
    QString icon() const;
    QColor iconColor() const;
    QString videoThumbnail() const { return m_videoThumbnail; }

signals:
    void pathChanged();
    void videoThumbnailChanged();

private:
    QString normalizedPath() const;
    QCoro::Task<> takeVideoFrame(QString videoPath);

    QString m_path;
    QString m_videoThumbnail;
};

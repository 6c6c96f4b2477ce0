#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSize>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

#include <chrono>

class ImageLoader;

// What one image page of the gallery shows: the picture's source (the user's
// own local copy, else the server URL, else nothing), its thumbnail first
// while the full picture loads in the background, and the swap once it is
// there. A full picture that cannot be had leaves the thumbnail up.
//
// The view sets the inputs and the box it decodes for; only a new `localPath`
// or `url` starts over.
class ImagePreviewState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool preferLocalFile READ preferLocalFile WRITE setPreferLocalFile NOTIFY preferLocalFileChanged)
    Q_PROPERTY(QString localPath READ localPath WRITE setLocalPath NOTIFY localPathChanged)
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(QString thumbnail READ thumbnail WRITE setThumbnail NOTIFY thumbnailChanged)
    // The gallery's downloaded copy of `url`: its bytes stand in for a second download.
    Q_PROPERTY(QString cachedCopy READ cachedCopy WRITE setCachedCopy NOTIFY cachedCopyChanged)
    // Device pixels the view shows the picture in; empty until laid out.
    Q_PROPERTY(QSize decodeBox READ decodeBox WRITE setDecodeBox NOTIFY decodeBoxChanged)
    Q_PROPERTY(QUrl imageSource READ imageSource NOTIFY sourcesChanged)
    Q_PROPERTY(QUrl thumbnailSource READ thumbnailSource NOTIFY sourcesChanged)
    Q_PROPERTY(bool showingThumbnail READ showingThumbnail NOTIFY sourcesChanged)
    // The thumbnail while it stands in, else the full picture; empty when there is neither.
    Q_PROPERTY(QUrl shownSource READ shownSource NOTIFY sourcesChanged)
    Q_PROPERTY(int maxDiskAge READ maxDiskAgeSeconds CONSTANT)

public:
    // Downloaded pictures may come from the disk cache for a week.
    static constexpr std::chrono::seconds kMaxDiskAge{604'800};

    enum SourceKind { LocalFile, Network, Empty };
    Q_ENUM(SourceKind)

    explicit ImagePreviewState(QObject *parent = nullptr);
    ~ImagePreviewState() override;

    // Whether a picture of `picture` pixels, decoded at `decoded`, needs more
    // pixels than that to be shown `shownWidth` device pixels wide: then its
    // whole resolution is worth decoding.
    Q_INVOKABLE static bool needsFullResolution(const QSize &picture, const QSize &decoded, qreal shownWidth);

    // The view's first frame is on screen: the thumbnail has been asked for,
    // and the full picture may follow.
    Q_INVOKABLE void firstFrameShown();

    bool preferLocalFile() const { return m_preferLocalFile; }
    void setPreferLocalFile(bool prefer);
    QString localPath() const { return m_localPath; }
    void setLocalPath(const QString &path);
    QString url() const { return m_url; }
    void setUrl(const QString &url);
    QString thumbnail() const { return m_thumbnail; }
    void setThumbnail(const QString &thumbnail);
    QString cachedCopy() const { return m_cachedCopy; }
    void setCachedCopy(const QString &path);
    QSize decodeBox() const { return m_decodeBox; }
    void setDecodeBox(const QSize &box);

    QUrl imageSource() const { return m_imageSource; }
    SourceKind imageKind() const { return m_imageKind; }
    QUrl thumbnailSource() const { return m_thumbnailSource; }
    bool showingThumbnail() const { return m_showingThumbnail; }
    QUrl shownSource() const;
    int maxDiskAgeSeconds() const { return int(kMaxDiskAge.count()); }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void preferLocalFileChanged();
    void localPathChanged();
    void urlChanged();
    void thumbnailChanged();
    void cachedCopyChanged();
    void decodeBoxChanged();
    void sourcesChanged();

private:
    // Starts over from the source choice, once for all the changes of one update.
    void scheduleReload();
    void loadImageProvider();
    void setupThumbnailState();
    void preloadFull();
    ImageLoader *loader() const;

    bool m_preferLocalFile = false;
    QString m_localPath;
    QString m_url;
    QString m_thumbnail;
    QString m_cachedCopy;
    QSize m_decodeBox;

    QUrl m_imageSource;
    SourceKind m_imageKind = Empty;
    QUrl m_thumbnailSource;
    bool m_showingThumbnail = false;

    bool m_complete = false;
    bool m_reloadPending = false;
    // The full picture is wanted in the background once the view has a box.
    bool m_preloadWanted = false;
    bool m_firstFrameShown = false;
    // Moves with every source choice: answers for an older one are dropped.
    quint64 m_generation = 0;
    // The whole-resolution pictures decoded while this view zoomed, let go with it.
    QPointer<ImageLoader> m_loader;
};

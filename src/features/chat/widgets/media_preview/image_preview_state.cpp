#include "features/chat/widgets/media_preview/image_preview_state.h"

#include "features/chat/widgets/media_preview/image_preview_widget_platform.h"
#include "shared/widgets/image_loader.h"
#include "shared/widgets/image_sources.h"

#include <QMetaObject>
#include <QQmlEngine>

ImagePreviewState::ImagePreviewState(QObject *parent)
    : QObject(parent)
{
}

ImagePreviewState::~ImagePreviewState()
{
    // The whole-resolution picture of a zoom is worth keeping only while this
    // view shows it. The fitted decode stays in the loader's budget: letting
    // it go on close leaves the process larger, not smaller, as glibc keeps
    // the freed pictures of the decode threads' arenas and a reopening decodes
    // into new ones.
    if (m_loader && !m_imageSource.isEmpty()) m_loader->release(m_imageSource, QSize());
}

bool ImagePreviewState::needsFullResolution(const QSize &picture, const QSize &decoded, qreal shownWidth)
{
    if (picture.isEmpty() || decoded.isEmpty()) return false;
    if (decoded.width() >= picture.width() && decoded.height() >= picture.height()) return false; // already whole
    // Half a pixel of slack: the fitted width itself is no reason.
    return shownWidth > decoded.width() + 0.5;
}

void ImagePreviewState::setPreferLocalFile(bool prefer)
{
    if (m_preferLocalFile == prefer) return;
    m_preferLocalFile = prefer;
    emit preferLocalFileChanged();
}

void ImagePreviewState::setLocalPath(const QString &path)
{
    if (m_localPath == path) return;
    m_localPath = path;
    emit localPathChanged();
    scheduleReload();
}

void ImagePreviewState::setUrl(const QString &url)
{
    if (m_url == url) return;
    m_url = url;
    emit urlChanged();
    scheduleReload();
}

void ImagePreviewState::setThumbnail(const QString &thumbnail)
{
    // Read at the next source choice only.
    if (m_thumbnail == thumbnail) return;
    m_thumbnail = thumbnail;
    emit thumbnailChanged();
}

void ImagePreviewState::setCachedCopy(const QString &path)
{
    // Read at the next source choice only: the gallery moves it to the next
    // item's copy while this view still shows its own.
    if (m_cachedCopy == path) return;
    m_cachedCopy = path;
    emit cachedCopyChanged();
}

void ImagePreviewState::setDecodeBox(const QSize &box)
{
    const QSize sized = box.isEmpty() ? QSize() : box;
    if (m_decodeBox == sized) return;
    m_decodeBox = sized;
    emit decodeBoxChanged();
    if (m_preloadWanted) preloadFull();
}

QUrl ImagePreviewState::shownSource() const
{
    return m_showingThumbnail && !m_thumbnailSource.isEmpty() ? m_thumbnailSource : m_imageSource;
}

void ImagePreviewState::componentComplete()
{
    m_complete = true;
    m_loader = loader();
    loadImageProvider();
}

void ImagePreviewState::scheduleReload()
{
    if (!m_complete || m_reloadPending) return;
    m_reloadPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_reloadPending = false;
            loadImageProvider();
        },
        Qt::QueuedConnection);
}

void ImagePreviewState::loadImageProvider()
{
    ++m_generation;
    m_preloadWanted = false;
    if (m_loader && !m_imageSource.isEmpty()) m_loader->release(m_imageSource, QSize());

    if (m_preferLocalFile && !m_localPath.isEmpty() && checkFileExists(m_localPath)) {
        m_imageKind = LocalFile;
        m_imageSource = ImageSources::instance().localFile(m_localPath);
    } else {
        const QString resolved = ImageSources::instance().resolve(m_url);
        m_imageKind = resolved.isEmpty() ? Empty : Network;
        m_imageSource = resolved.isEmpty() ? QUrl() : QUrl(resolved);
        // The server picture the gallery has just downloaded: read from that
        // copy rather than fetched a second time (the thumbnail still comes first).
        if (m_imageKind == Network && !m_cachedCopy.isEmpty() && checkFileExists(m_cachedCopy))
            m_imageSource = ImageSources::instance().localFile(m_cachedCopy);
    }
    setupThumbnailState();
}

void ImagePreviewState::setupThumbnailState()
{
    m_showingThumbnail = false;
    m_thumbnailSource = QUrl();
    // A local file or nothing at all is shown as it is.
    const QString resolved = m_imageKind == Network ? ImageSources::instance().resolve(m_thumbnail) : QString();
    if (!resolved.isEmpty()) {
        m_thumbnailSource = QUrl(resolved);
        m_showingThumbnail = true;
    }
    emit sourcesChanged();
    if (!m_showingThumbnail) return;

    // The thumbnail's request goes out for the view's first frame; the full
    // picture follows after it, decoded for the box the view shows it in.
    m_preloadWanted = true;
    if (m_firstFrameShown) {
        const quint64 generation = m_generation;
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (generation == m_generation) preloadFull();
            },
            Qt::QueuedConnection);
    }
}

void ImagePreviewState::firstFrameShown()
{
    if (m_firstFrameShown) return;
    m_firstFrameShown = true;
    preloadFull();
}

void ImagePreviewState::preloadFull()
{
    // Decoded for the box the view will ask for, so that the swap finds it in memory.
    if (!m_preloadWanted || !m_firstFrameShown || m_decodeBox.isEmpty() || !m_loader) return;
    m_preloadWanted = false;
    const quint64 generation = m_generation;
    const ImageLoader::Options options{.cache = true, .box = m_decodeBox, .maxDiskAge = kMaxDiskAge};
    m_loader->load(m_imageSource, options, [self = QPointer(this), generation](const ImageLoader::Picture &picture) {
        if (!self || self->m_generation != generation) return; // the view went, or shows another picture now
        // A full picture that failed leaves the thumbnail up, without a word.
        self->m_showingThumbnail = picture.image.isNull();
        // Told either way: the background load has settled.
        emit self->sourcesChanged();
    });
}

ImageLoader *ImagePreviewState::loader() const
{
    return ImageLoader::of(qmlEngine(this));
}

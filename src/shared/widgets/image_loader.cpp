/*
 * Turns a URL into a decoded picture in up to three stages: memory lookup, fetching of bytes,
 * background decode. Cached requests are merged twice, in m_waiting by URL and box for the whole
 * job, and in m_downloading by URL and age limit for the bytes alone. In both lists the first
 * entry starts the work and the later ones only wait for its result. A failure travels the same
 * path as a null picture, so waiting callbacks are answered then too.
 */
#include "shared/widgets/image_loader.h"

#include "core/utils/background_task.h"

#include <QAbstractNetworkCache>
#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

// Costs in KiB.
int imageCostKiB(const QImage &image)
{
    // The added 1 keeps a picture under 1 KiB from costing nothing; 100 x 100 pixels at 4 bytes
    // cost 39 + 1 = 40.
    return int(image.sizeInBytes() / 1024) + 1;
}

// Decoded upright, as camera pictures carry their orientation apart from
// their pixels, and no larger than what covers `box` (upright too).
ImageLoader::Picture readPicture(QIODevice *device, const QSize &box)
{
    QImageReader reader(device);
    reader.setAutoTransform(true);
    // The reader scales the stored pixels, before they are turned upright.
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSize stored = reader.size();
    // The Rotate90 bit is also set in Qt's 270 degree and mirrored quarter turns, so the sides are
    // swapped for each of them.
    const QSize upright = turned ? stored.transposed() : stored;
    if (stored.isValid() && !box.isEmpty()) {
        const QSize decoded = ImageLoader::decodeSize(upright, box);
        // Example: stored 4000 x 3000 with a quarter turn is 3000 x 4000 upright. For a 300 x 300
        // box it decodes to 300 x 400, so the reader is asked for 400 x 300.
        if (decoded != upright) reader.setScaledSize(turned ? decoded.transposed() : decoded);
    }
    ImageLoader::Picture picture{reader.read(), {}};
    // When the format gives no size ahead of decoding, nothing was scaled and the image's own size
    // is the picture's.
    if (!picture.image.isNull()) picture.size = stored.isValid() ? upright : picture.image.size();
    return picture;
}

ImageLoader::Picture decodePictureBytes(QByteArray bytes, QSize box)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return readPicture(&buffer, box);
}

ImageLoader::Picture readPictureFile(const QString &path, QSize box)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return readPicture(&file, box);
}

} // namespace

qint64 ImageLoader::memoryBudgetFor(const QSize &screenPixels)
{
    if (screenPixels.isEmpty()) return kMaxMemoryBudgetBytes;
    // Widened to 64 bits before multiplying. A 1920 x 1080 screen gives 33,177,600 bytes, within
    // the bounds; 3840 x 2160 gives 132,710,400 and is cut to the maximum.
    const qint64 screens = qint64(screenPixels.width()) * screenPixels.height() * 4 * kMemoryBudgetScreens;
    return std::clamp(screens, kMinMemoryBudgetBytes, kMaxMemoryBudgetBytes);
}

ImageLoader *ImageLoader::of(QQmlEngine *engine)
{
    if (!engine) return nullptr;
    // The loader is made below as a child of the engine, which is how later calls find it and how
    // it gets destroyed.
    if (auto *loader = engine->findChild<ImageLoader *>(QString(), Qt::FindDirectChildrenOnly)) return loader;
    const QScreen *screen = QGuiApplication::primaryScreen();
    // QScreen::size() is in device-independent pixels, hence the factor.
    const QSize screenPixels = screen ? (QSizeF(screen->size()) * screen->devicePixelRatio()).toSize() : QSize();
    return new ImageLoader(engine->networkAccessManager(), engine, memoryBudgetFor(screenPixels));
}

ImageLoader::ImageLoader(QNetworkAccessManager *network, QObject *parent, qint64 memoryBudgetBytes)
    : QObject(parent)
    , m_network(network)
{
    setMemoryBudget(memoryBudgetBytes);
}

void ImageLoader::setMemoryBudget(qint64 bytes)
{
    // Costs are in KiB.
    m_memory.setMaxCost(std::max<qint64>(0, bytes / 1024));
}

ImageLoader::~ImageLoader() = default;

QSize ImageLoader::decodeSize(const QSize &picture, const QSize &box)
{
    if (box.isEmpty() || picture.isEmpty()) return picture;
    // The larger ratio makes both sides reach the box: 4000 x 3000 for 400 x 400 has ratios 0.1
    // and 0.133, and gives 533 x 400.
    const double scale = std::max(double(box.width()) / picture.width(), double(box.height()) / picture.height());
    if (scale >= 1) return picture;
    // Rounded up on the side that sets the scale, so the box stays covered.
    return QSize(std::min(picture.width(), std::max(box.width(), int(std::lround(picture.width() * scale)))),
                 std::min(picture.height(), std::max(box.height(), int(std::lround(picture.height() * scale)))));
}

QImage ImageLoader::cached(const QUrl &source) const
{
    return cached(source, QSize()).image;
}

ImageLoader::Picture ImageLoader::cached(const QUrl &source, const QSize &box) const
{
    // Looking a picture up also marks it as recently used. It is returned by value because the
    // cache may delete its object at a later insert.
    const Picture *held = m_memory.object(Key{source, box});
    return held ? *held : Picture();
}

void ImageLoader::load(const QUrl &source, bool cache, Delivery done)
{
    load(source, cache, QSize(), [done = std::move(done)](const Picture &picture) { done(picture.image); });
}

void ImageLoader::load(const QUrl &source, bool cache, const QSize &box, PictureDelivery done)
{
    load(source, Options{.cache = cache, .box = box}, std::move(done));
}

void ImageLoader::load(const QUrl &source, const Options &options, PictureDelivery done)
{
    // Negative or empty boxes all mean the whole picture: one key for them.
    Options asked = options;
    if (asked.box.isEmpty()) asked.box = QSize();
    // Uncached requests skip both the lookup and the waiting list, so each gets a fetch of its
    // own.
    if (!asked.cache) {
        fetch(source, asked, std::move(done));
        return;
    }
    const Key key{source, asked.box};
    if (const Picture *held = m_memory.object(key)) {
        done(*held);
        return;
    }
    QList<PictureDelivery> &waiting = m_waiting[key];
    waiting.append(std::move(done));
    if (waiting.size() > 1) return; // already on its way
    // Only the first request's options reach the fetch; deliver() then answers all that joined
    // under this key.
    fetch(source, asked, [this, key](const Picture &picture) { deliver(key, picture); });
}

void ImageLoader::release(const QUrl &source, const QSize &box)
{
    m_memory.remove(Key{source, box.isEmpty() ? QSize() : box});
}

void ImageLoader::fetch(const QUrl &source, const Options &options, PictureDelivery done)
{
    const QSize box = options.box;
    if (source.isLocalFile()) {
        // Path and box are captured by value, so the background decode touches nothing of the
        // loader.
        decodeAway([path = source.toLocalFile(), box] { return readPictureFile(path, box); }, std::move(done));
        return;
    }
    if (!m_network) {
        done({});
        return;
    }
    // Mutable because it moves `done` out: each of these may run only once.
    auto decodeFetched = [this, box, done = std::move(done)](const std::optional<QByteArray> &bytes) mutable {
        if (!bytes) {
            done({});
            return;
        }
        decodeAway([bytes = *bytes, box] { return decodePictureBytes(bytes, box); }, std::move(done));
    };
    if (!options.cache) {
        download(source, options, std::move(decodeFetched));
        return;
    }
    // Views that show one picture at different sizes share its download
    // (those that limit the age of a disk copy only with the same limit).
    const DownloadKey key{source, qint64(options.maxDiskAge.count())};
    QList<BytesDelivery> &waiting = m_downloading[key];
    waiting.append(std::move(decodeFetched));
    if (waiting.size() > 1) return; // already on its way
    download(source, options, [this, key](const std::optional<QByteArray> &bytes) {
        // Taken out of the map before the callbacks run: one that asks for the same URL again then
        // starts a new download instead of changing the list being walked.
        const QList<BytesDelivery> waiting = m_downloading.take(key);
        for (const BytesDelivery &decode : waiting)
            decode(bytes);
    });
}

void ImageLoader::download(const QUrl &source, const Options &options, BytesDelivery done)
{
    // Has to happen before the request is sent, since the network manager could otherwise answer
    // it from the outdated copy.
    if (options.cache && options.maxDiskAge.count() > 0) expireFromDiskCache(source, options.maxDiskAge);
    QNetworkRequest request(source);
    if (!options.cache)
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = m_network->get(request);
    // With the loader as context, a reply that finishes after its destruction calls nothing.
    connect(reply, &QNetworkReply::finished, this, [this, reply, source, done = std::move(done)]() {
        reply->deleteLater();
        // HTTP errors (4xx, 5xx) arrive as reply errors too.
        if (reply->error() != QNetworkReply::NoError) {
            done(std::nullopt);
            return;
        }
        // An answer served from the disk cache keeps its old stamp; renewing it at each reading
        // would keep the copy from ever reaching its age limit.
        if (!reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool()) stampInDiskCache(source);
        done(reply->readAll());
    });
}

void ImageLoader::expireFromDiskCache(const QUrl &source, std::chrono::seconds maxAge)
{
    QAbstractNetworkCache *disk = m_network->cache();
    if (!disk) return;
    const QNetworkCacheMetaData held = disk->metaData(source);
    if (!held.isValid()) return;
    const QDateTime storedAt = held.attributes().value(kStoredAtAttribute).toDateTime();
    // -1 stands for a copy without a stamp. A stamp in the future, as after the clock was set
    // back, is negative too, and both are removed. With a limit of 3600, an age of 3600 stays and
    // 3601 goes.
    const qint64 age = storedAt.isValid() ? storedAt.secsTo(QDateTime::currentDateTimeUtc()) : -1;
    if (age < 0 || age > maxAge.count()) disk->remove(source);
}

void ImageLoader::stampInDiskCache(const QUrl &source)
{
    QAbstractNetworkCache *disk = m_network ? m_network->cache() : nullptr;
    if (!disk) return;
    QNetworkCacheMetaData stored = disk->metaData(source);
    if (!stored.isValid()) return; // not kept (an answer fetched anew, or one the cache refused)
    QNetworkCacheMetaData::AttributesMap attributes = stored.attributes();
    // Added to the existing attributes, which setAttributes() would otherwise replace. The
    // metadata is a copy, so it takes updateMetaData() to write it back.
    attributes.insert(kStoredAtAttribute, QDateTime::currentDateTimeUtc());
    stored.setAttributes(attributes);
    disk->updateMetaData(stored);
}

void ImageLoader::decodeAway(std::function<Picture()> decode, PictureDelivery done)
{
    // A decode that ends after the loader has gone is dropped.
    QCoro::connect(runInBackground(std::move(decode)), this,
                   [done = std::move(done)](const Picture &picture) { done(picture); });
}

void ImageLoader::deliver(const Key &key, const Picture &picture)
{
    // Failures are not kept, so the next load tries again. The cache owns the new object and
    // deletes it at once if it exceeds the whole budget, which is why the callbacks get `picture`
    // and not the cached one.
    if (!picture.image.isNull()) m_memory.insert(key, new Picture(picture), imageCostKiB(picture.image));
    // Removed before the calls, so a callback may load the same key again.
    const QList<PictureDelivery> waiting = m_waiting.take(key);
    for (const PictureDelivery &done : waiting)
        done(picture);
}

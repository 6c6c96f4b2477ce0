#include "shared/widgets/image_loader.h"

#include "core/utils/background_task.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlEngine>

namespace {

// Costs in KiB, so that the memory budget fits QCache's int.
int imageCostKiB(const QImage &image)
{
    return int(image.sizeInBytes() / 1024) + 1;
}

// Decoded upright, as camera pictures carry their orientation apart from their pixels.
QImage readPicture(QIODevice *device)
{
    QImageReader reader(device);
    reader.setAutoTransform(true);
    return reader.read();
}

QImage decodePictureBytes(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return readPicture(&buffer);
}

QImage readPictureFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return readPicture(&file);
}

} // namespace

ImageLoader *ImageLoader::of(QQmlEngine *engine)
{
    if (!engine) return nullptr;
    if (auto *loader = engine->findChild<ImageLoader *>(QString(), Qt::FindDirectChildrenOnly)) return loader;
    return new ImageLoader(engine->networkAccessManager(), engine);
}

ImageLoader::ImageLoader(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_memory(int(kMemoryCacheBytes / 1024))
{
}

ImageLoader::~ImageLoader() = default;

QImage ImageLoader::cached(const QUrl &source) const
{
    const QImage *held = m_memory.object(source);
    return held ? *held : QImage();
}

void ImageLoader::load(const QUrl &source, bool cache, Delivery done)
{
    if (!cache) {
        fetch(source, false, std::move(done));
        return;
    }
    if (const QImage *held = m_memory.object(source)) {
        done(*held);
        return;
    }
    QList<Delivery> &waiting = m_waiting[source];
    waiting.append(std::move(done));
    if (waiting.size() > 1) return; // already on its way
    fetch(source, true, [this, source](const QImage &image) { deliver(source, image); });
}

void ImageLoader::fetch(const QUrl &source, bool cache, Delivery done)
{
    if (source.isLocalFile()) {
        decodeAway([path = source.toLocalFile()] { return readPictureFile(path); }, std::move(done));
        return;
    }
    if (!m_network) {
        done({});
        return;
    }
    QNetworkRequest request(source);
    if (!cache) request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, done = std::move(done)]() mutable {
        reply->deleteLater();
        // HTTP errors (4xx, 5xx) arrive as reply errors too.
        if (reply->error() != QNetworkReply::NoError) {
            done({});
            return;
        }
        decodeAway([bytes = reply->readAll()] { return decodePictureBytes(bytes); }, std::move(done));
    });
}

void ImageLoader::decodeAway(std::function<QImage()> decode, Delivery done)
{
    // A decode that ends after the loader has gone is dropped.
    QCoro::connect(runInBackground(std::move(decode)), this,
                   [done = std::move(done)](const QImage &image) { done(image); });
}

void ImageLoader::deliver(const QUrl &source, const QImage &image)
{
    if (!image.isNull()) m_memory.insert(source, new QImage(image), imageCostKiB(image));
    const QList<Delivery> waiting = m_waiting.take(source);
    for (const Delivery &done : waiting)
        done(image);
}

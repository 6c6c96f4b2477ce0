#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QQmlEngine;

// Gets the pictures of one engine's image views: reads local files, fetches
// network URLs through the engine's network access (and so its disk cache),
// decodes off the UI thread, and keeps decoded pictures in memory by URL.
// Views that ask for the same URL while it is on its way share one fetch.
class ImageLoader : public QObject
{
    Q_OBJECT
public:
    // Decoded pictures kept in memory; the least recently used go first.
    static constexpr qint64 kMemoryCacheBytes = 100LL * 1024 * 1024;

    using Delivery = std::function<void(const QImage &image)>;

    // The loader of `engine`, made on first use; it lives as long as the engine.
    static ImageLoader *of(QQmlEngine *engine);

    // Fetches network URLs through `network`; none fails them.
    explicit ImageLoader(QNetworkAccessManager *network, QObject *parent = nullptr);
    ~ImageLoader() override;

    // The decoded picture of `source` held in memory; null when none is held.
    QImage cached(const QUrl &source) const;

    // Gets the picture of `source` (a local file or a network URL) and hands
    // it to `done` on this thread, null when it cannot be had or decoded. A
    // picture held in memory is handed over before load() returns. With
    // `cache` false the picture is fetched anew, past the memory and disk
    // caches, and neither keeps it.
    void load(const QUrl &source, bool cache, Delivery done);

private:
    void fetch(const QUrl &source, bool cache, Delivery done);
    void decodeAway(std::function<QImage()> decode, Delivery done);
    void deliver(const QUrl &source, const QImage &image);

    QPointer<QNetworkAccessManager> m_network;
    QCache<QUrl, QImage> m_memory;
    // Views waiting for a shared fetch, by URL.
    QHash<QUrl, QList<Delivery>> m_waiting;
};

#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class QNetworkAccessManager;
class QQmlEngine;

// Gets the pictures of one engine's image views: reads local files, fetches
// network URLs through the engine's network access (and so its disk cache),
// decodes off the UI thread, at most at the size a view shows it, and keeps
// decoded pictures in memory by URL and size, within a budget. Views that ask
// for the same URL while it is on its way share one download, and at the same
// size one decode too.
class ImageLoader : public QObject
{
    Q_OBJECT
public:
    // Decoded pictures kept in memory, the least recently used going first
    // beyond the budget: as many pixels as a few screens show, so that a
    // scrolled list re-shows what it just left without holding every picture
    // it passed. The budget stays within these bounds whatever the screen.
    static constexpr int kMemoryBudgetScreens = 4;
    static constexpr qint64 kMinMemoryBudgetBytes = 16LL * 1024 * 1024;
    static constexpr qint64 kMaxMemoryBudgetBytes = 100LL * 1024 * 1024;

    // A decoded picture and the size of the picture itself, which is larger
    // when it was decoded down; both null when it could not be had.
    struct Picture
    {
        QImage image;
        QSize size;
    };

    // How one picture is got.
    struct Options
    {
        // False: fetched anew, past the memory and disk caches, and kept by neither.
        bool cache = true;
        // Device pixels to decode for; empty for the whole picture.
        QSize box;
        // A network picture that the disk cache has held for longer is
        // fetched anew; zero keeps it however old.
        std::chrono::seconds maxDiskAge{0};
    };

    // When a network picture was stored in the disk cache: written into the
    // cache entry by the loader when the answer came from the server.
    static constexpr auto kStoredAtAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 1);

    using Delivery = std::function<void(const QImage &image)>;
    using PictureDelivery = std::function<void(const Picture &picture)>;

    // The size to decode a picture of `picture` size at so that it still
    // covers a box of `box` device pixels: scaled down, aspect kept, never up;
    // an empty box or a picture that is no larger gives `picture`.
    static QSize decodeSize(const QSize &picture, const QSize &box);

    // The memory budget for a screen of `screenPixels` device pixels (32-bit
    // pixels); an empty size (no screen) gives the upper bound.
    static qint64 memoryBudgetFor(const QSize &screenPixels);

    // The loader of `engine`, made on first use with the budget of the
    // primary screen; it lives as long as the engine.
    static ImageLoader *of(QQmlEngine *engine);

    // Fetches network URLs through `network`; none fails them.
    explicit ImageLoader(QNetworkAccessManager *network, QObject *parent = nullptr,
                         qint64 memoryBudgetBytes = kMaxMemoryBudgetBytes);
    ~ImageLoader() override;

    qint64 memoryBudget() const { return m_memory.maxCost() * 1024; }
    // Lets go of the least recently used pictures beyond a new budget.
    void setMemoryBudget(qint64 bytes);
    // The bytes of the decoded pictures held in memory now.
    qint64 heldBytes() const { return m_memory.totalCost() * 1024; }

    // The decoded picture of `source` held in memory; null when none is held.
    QImage cached(const QUrl &source) const;
    // The same decoded for a box of `box` device pixels (empty for the whole picture).
    Picture cached(const QUrl &source, const QSize &box) const;

    // Gets the picture of `source` (a local file or a network URL) and hands
    // it to `done` on this thread, null when it cannot be had or decoded. A
    // picture held in memory is handed over before load() returns. With
    // `cache` false the picture is fetched anew, past the memory and disk
    // caches, and neither keeps it.
    void load(const QUrl &source, bool cache, Delivery done);
    // The same decoded for a box of `box` device pixels (empty for the whole
    // picture); `done` also gets the picture's own size.
    void load(const QUrl &source, bool cache, const QSize &box, PictureDelivery done);
    void load(const QUrl &source, const Options &options, PictureDelivery done);

    // Lets go of the picture of `source` decoded for `box` held in memory;
    // views that show it keep their copy.
    void release(const QUrl &source, const QSize &box);

private:
    struct Key
    {
        QUrl source;
        QSize box;
        bool operator==(const Key &) const = default;
        friend size_t qHash(const Key &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.source, key.box.width(), key.box.height());
        }
    };

    // The bytes of a network picture, none when it could not be had.
    using BytesDelivery = std::function<void(const std::optional<QByteArray> &bytes)>;

    void fetch(const QUrl &source, const Options &options, PictureDelivery done);
    void download(const QUrl &source, const Options &options, BytesDelivery done);
    // Drops the disk cache's copy of `source` when it is older than `maxAge`
    // or of unknown age; stamps a copy that just came from the server.
    void expireFromDiskCache(const QUrl &source, std::chrono::seconds maxAge);
    void stampInDiskCache(const QUrl &source);
    void decodeAway(std::function<Picture()> decode, PictureDelivery done);
    void deliver(const Key &key, const Picture &picture);

    QPointer<QNetworkAccessManager> m_network;
    QCache<Key, Picture> m_memory;
    // Views waiting for a shared fetch, by URL and size.
    QHash<Key, QList<PictureDelivery>> m_waiting;
    // Decodes waiting for a shared download, by URL and the disk copy's age limit.
    using DownloadKey = std::pair<QUrl, qint64>;
    QHash<DownloadKey, QList<BytesDelivery>> m_downloading;
};

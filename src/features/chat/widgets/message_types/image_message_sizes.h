#pragma once

#include <QObject>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <optional>

class QJSEngine;
class QQmlEngine;

// The box of an image message: which picture source the view uses, the
// decoded size of every picture shown so far in this process (so that rows
// keep their height when the list rebuilds them while scrolling), and the
// display size fitted from that size into what the row allows.
class ImageMessageSizes : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // The picture box's bounds, whatever the parent allows.
    static constexpr qreal kMinSide = 80;
    static constexpr qreal kMaxWidth = 600;
    static constexpr qreal kMaxHeight = 300;

    static ImageMessageSizes *create(QQmlEngine *, QJSEngine *);
    static ImageMessageSizes &instance();

    // "path:<path>" for a local file, else "url:<url>|thumb:<thumbnail>".
    Q_INVOKABLE static QString cacheKey(const QString &path, const QString &url, const QString &thumbnail);
    // Thumbnail first, then the picture: only for a server picture that has both.
    Q_INVOKABLE static bool usesProgressive(const QString &path, const QString &url, const QString &thumbnail);

    // The decoded size recorded under `key`; none before the first decode.
    std::optional<QSize> cachedSize(const QString &key) const;
    // Records the decoded size of `key`; false (and no signal) when it was
    // already recorded as it is, so views rebuild only for a new size.
    bool record(const QString &key, const QSize &size);

    // Fits `picture` into the parent's maximum size (infinite for unbounded):
    // width up to the smaller of the parent's and 600, height up to the
    // smaller of its and 300, both at least 80, keeping the aspect unless a
    // very long or tall picture must be clamped.
    static QSizeF fitToDisplaySize(const QSize &picture, qreal parentMaxWidth, qreal parentMaxHeight);

    // The display size of `key` for views: undefined before the first decode.
    Q_INVOKABLE QVariant displaySize(const QString &key, qreal parentMaxWidth, qreal parentMaxHeight) const;
    // The image component decoded the picture of `key` at this size.
    Q_INVOKABLE void recordLoaded(const QString &key, int width, int height);

    // Tests: forget every recorded size.
    void clearForTesting();

signals:
    // A new size was recorded under `key`: its views lay out again.
    void sizeRecorded(const QString &key);

private:
    ImageMessageSizes();

    QHash<QString, QSize> m_sizes;
};

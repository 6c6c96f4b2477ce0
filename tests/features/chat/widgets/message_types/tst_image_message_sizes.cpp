/*
 * Checks the arithmetic and the shared size cache behind a chat picture's box. Path, URL and
 * thumbnail make a key, a decoded size is recorded under that key, and a lookup fits the recorded
 * size into the parent's limits. The data functions feed the slots of the same name, while the
 * remaining slots follow one key through the cache, before a decode and across repeated records.
 * The cache is a single instance that outlives a test, so it has to be emptied between them.
 */
#include "features/chat/widgets/message_types/image_message_sizes.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

namespace {
// As a parent limit, infinity leaves the box's own maximum as the one that binds.
constexpr qreal kUnbounded = std::numeric_limits<qreal>::infinity();
}

// The image message's box: the picture source, the size-cache keys, the
// fit of a decoded size into the parent, and recording a decoded size.
class TestImageMessageSizes : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each data row too. fit() records under the same key in every row,
    // so a size left by one row would otherwise still be there when the next one starts.
    void init() { ImageMessageSizes::instance().clearForTesting(); }
    void fit_data();
    void fit();
    void keys_data();
    void keys();
    void noSizeBeforeFirstDecode();
    void recordingAnEqualSizeRebuildsNothing();
};

// The expected sizes follow from scaling down to the tighter limit, raising both sides to at least
// 80, then cutting to the maximum. For 1000×4000 the scale is min(600/1000, 300/4000) = 0.075,
// which gives 75×300. The width is raised to 80, the height that goes with it would be 320 and is
// cut to 300, so the box no longer has the picture's aspect.
void TestImageMessageSizes::fit_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<qreal>("parentMaxWidth");
    QTest::addColumn<qreal>("parentMaxHeight");
    QTest::addColumn<QSizeF>("shown");

    struct Parent
    {
        const char *name;
        qreal width;
        qreal height;
    };
    // Unbounded and 700 wide both give the box's own 600 × 300.
    for (const Parent &parent : {Parent{"unbounded", kUnbounded, kUnbounded}, Parent{"700 wide", 700, kUnbounded}}) {
        QTest::addRow("%s: wide 4000×1000 fits the width", parent.name)
            << QSize(4000, 1000) << parent.width << parent.height << QSizeF(600, 150);
        QTest::addRow("%s: tall 1000×4000 keeps 80 wide, clamped to 300 high", parent.name)
            << QSize(1000, 4000) << parent.width << parent.height << QSizeF(80, 300);
        QTest::addRow("%s: small 100×100 as it is", parent.name)
            << QSize(100, 100) << parent.width << parent.height << QSizeF(100, 100);
    }
    // Both parent limits are under 600 × 300 here and take over: min(500/4000, 250/1000) = 0.125
    // gives 500×125.
    QTest::newRow("500×250: wide picture fits the parent's width")
        << QSize(4000, 1000) << qreal(500) << qreal(250) << QSizeF(500, 125);
    QTest::newRow("500×250: tall picture clamped to the parent's height")
        << QSize(1000, 4000) << qreal(500) << qreal(250) << QSizeF(80, 250);
    QTest::newRow("500×250: small picture as it is") << QSize(100, 100) << qreal(500) << qreal(250) << QSizeF(100, 100);
    // 80/50 = 1.6 brings the width to the minimum, and 160 high is still under 300, so nothing is
    // cut. In the next row the height is the short side: 80/10 = 8 gives 160×80.
    QTest::newRow("a narrow picture grows to the minimum width, keeping its aspect")
        << QSize(50, 100) << kUnbounded << kUnbounded << QSizeF(80, 160);
    QTest::newRow("a tiny picture grows to the minimum")
        << QSize(20, 10) << kUnbounded << kUnbounded << QSizeF(160, 80);
    // 300/2160 is tighter than 600/3840, and 3840 × 300/2160 = 533.333…, which has no exact
    // decimal form; fit() therefore compares with a tolerance of 0.001.
    QTest::newRow("the photo's bubble") << QSize(3840, 2160) << kUnbounded << kUnbounded << QSizeF(533.3333, 300);
    // The minimum cannot be met: the parent's limit wins instead of failing.
    QTest::newRow("a parent narrower than the minimum") << QSize(400, 400) << qreal(50) << kUnbounded << QSizeF(50, 80);
}

void TestImageMessageSizes::fit()
{
    QFETCH(QSize, picture);
    QFETCH(qreal, parentMaxWidth);
    QFETCH(qreal, parentMaxHeight);
    QFETCH(QSizeF, shown);

    const QSizeF fitted = ImageMessageSizes::fitToDisplaySize(picture, parentMaxWidth, parentMaxHeight);
    QVERIFY2(qAbs(fitted.width() - shown.width()) < 0.001 && qAbs(fitted.height() - shown.height()) < 0.001,
             qPrintable(u"%1×%2"_s.arg(fitted.width()).arg(fitted.height())));

    // Views get the same through the recorded size.
    ImageMessageSizes &sizes = ImageMessageSizes::instance();
    // The decoded pixels are recorded, not the fitted size. The fit is made at lookup, so one
    // record can serve parents with different limits.
    sizes.recordLoaded(u"path:/tmp/picture.png"_s, picture.width(), picture.height());
    QCOMPARE(sizes.displaySize(u"path:/tmp/picture.png"_s, parentMaxWidth, parentMaxHeight).toSizeF(), fitted);
}

// A local path wins outright: URL and thumbnail then leave no trace in the key. Without a path
// both go in, and a missing one leaves its part empty, so the same picture with and without a
// thumbnail has two keys. Progressive loading needs both a URL and a thumbnail, and no path.
void TestImageMessageSizes::keys_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("thumbnail");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("progressive");

    QTest::newRow("local file") << u"/home/u/a.png"_s << u"image/a.png"_s << u"image/a_t.png"_s
                                << u"path:/home/u/a.png"_s << false;
    QTest::newRow("server picture with a thumbnail")
        << QString() << u"image/a.png"_s << u"image/a_t.png"_s << u"url:image/a.png|thumb:image/a_t.png"_s << true;
    QTest::newRow("server picture without a thumbnail")
        << QString() << u"image/a.png"_s << QString() << u"url:image/a.png|thumb:"_s << false;
    QTest::newRow("a thumbnail alone") << QString() << QString() << u"image/a_t.png"_s << u"url:|thumb:image/a_t.png"_s
                                       << false;
}

void TestImageMessageSizes::keys()
{
    QFETCH(QString, path);
    QFETCH(QString, url);
    QFETCH(QString, thumbnail);
    QFETCH(QString, key);
    QFETCH(bool, progressive);

    QCOMPARE(ImageMessageSizes::cacheKey(path, url, thumbnail), key);
    QCOMPARE(ImageMessageSizes::usesProgressive(path, url, thumbnail), progressive);
}

void TestImageMessageSizes::noSizeBeforeFirstDecode()
{
    ImageMessageSizes &sizes = ImageMessageSizes::instance();
    const QString key = ImageMessageSizes::cacheKey({}, u"image/new.png"_s, {});
    // Before a decode, cachedSize gives an empty optional and displaySize an invalid size, so a
    // caller can tell "not known yet" from a small picture.
    QVERIFY(!sizes.cachedSize(key));
    QVERIFY(!sizes.displaySize(key, kUnbounded, kUnbounded).isValid());
    // A failed decode reports no size and records none.
    sizes.recordLoaded(key, 0, 0);
    QVERIFY(!sizes.displaySize(key, kUnbounded, kUnbounded).isValid());
}

void TestImageMessageSizes::recordingAnEqualSizeRebuildsNothing()
{
    ImageMessageSizes &sizes = ImageMessageSizes::instance();
    QSignalSpy recorded(&sizes, &ImageMessageSizes::sizeRecorded);
    const QString key = ImageMessageSizes::cacheKey({}, u"image/a.png"_s, u"image/a_t.png"_s);

    QVERIFY(sizes.record(key, QSize(3840, 2160)));
    QCOMPARE(recorded.size(), 1);
    // takeFirst also empties the spy, so the count of 0 after the second record means that no
    // further signal came.
    QCOMPARE(recorded.takeFirst().at(0).toString(), key);
    QVERIFY(!sizes.record(key, QSize(3840, 2160)));
    QCOMPARE(recorded.size(), 0);
    // A different size (the thumbnail's, then the picture's) lays out again.
    QVERIFY(sizes.record(key, QSize(384, 216)));
    QCOMPARE(recorded.size(), 1);
    QCOMPARE(sizes.cachedSize(key), std::optional<QSize>(QSize(384, 216)));
}

// The .moc include that follows is needed because a Q_OBJECT class is defined in this source file
// and not in a header.
BREVANT_TEST_GUILESS_MAIN(TestImageMessageSizes)
#include "tst_image_message_sizes.moc"

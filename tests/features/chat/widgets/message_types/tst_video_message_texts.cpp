/*
 * Checks two things as data tables: the label built from a duration and a size, and the badge, tap
 * and badge name chosen from four flags. Qt Test runs each test slot once per row of the slot with
 * the same name plus "_data", so a new case needs only a new row. The calls are plain functions of
 * their arguments here, with no window, server or file behind them.
 */
#include "features/chat/widgets/message_types/video_message_texts.h"
#include "test_registry.h"

#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {
// A content's "fileSize": none, or a number of bytes.
QVariant videoBytes(std::optional<qint64> bytes = std::nullopt)
{
    // An absent size becomes an invalid QVariant and a given one a double, so "no size" and "size
    // 0" reach labelOf() as different inputs.
    return bytes ? QVariant(double(*bytes)) : QVariant();
}
} // namespace

// The video message's label under the thumbnail, its badge and what a tap does in each state.
class TestVideoMessageTexts : public QObject
{
    Q_OBJECT

private slots:
    void labels_data();
    void labels();
    void states_data();
    void states();
};

void TestVideoMessageTexts::labels_data()
{
    QTest::addColumn<double>("duration");
    QTest::addColumn<QVariant>("fileSize");
    QTest::addColumn<QString>("label");

    // 65 s is 1 min 5 s, and 1536 / 1024 = 1.5.
    QTest::newRow("65 s and 1536 B") << 65.0 << videoBytes(1536) << u"1:05 · 1.5 KB"_s;
    QTest::newRow("5 s: minutes unpadded") << 5.0 << videoBytes(100) << u"0:05 · 100 B"_s;
    // 4500 / 60 = 75: there is no hour field, so the minutes simply grow.
    QTest::newRow("4500 s: minutes past the hour") << 4500.0 << videoBytes(3 * 1048576) << u"75:00 · 3.0 MB"_s;
    // The rounding comes before the split into minutes: 59.6 becomes 60 and reads 1:00, not 0:60.
    // 1023 is one short of 1024 and stays in bytes.
    QTest::newRow("59.6 s rounds to a minute") << 59.6 << videoBytes(1023) << u"1:00 · 1023 B"_s;
    // Either half missing empties the whole label; no lone size or lone duration is shown.
    QTest::newRow("duration 0: no label") << 0.0 << videoBytes(1536) << QString();
    QTest::newRow("no size: no label") << 65.0 << videoBytes() << QString();
    QTest::newRow("size 0: no label") << 65.0 << videoBytes(0) << QString();
    QTest::newRow("negative size: no label") << 65.0 << videoBytes(-1) << QString();
}

void TestVideoMessageTexts::labels()
{
    QFETCH(double, duration);
    QFETCH(QVariant, fileSize);
    QFETCH(QString, label);

    QCOMPARE(VideoMessageTexts::create(nullptr, nullptr)->labelOf(duration, fileSize), label);
}

void TestVideoMessageTexts::states_data()
{
    using Badge = VideoMessageTexts::Badge;
    using Tap = VideoMessageTexts::TapAction;
    // Each row must give its values in this order and with these exact types, which QFETCH checks
    // by name and type.
    QTest::addColumn<bool>("uploading");
    QTest::addColumn<bool>("downloading");
    QTest::addColumn<bool>("checking");
    QTest::addColumn<bool>("cached");
    QTest::addColumn<Badge>("badge");
    QTest::addColumn<Tap>("tap");
    QTest::addColumn<QString>("name");

    // The flags can be set together, so their precedence matters: an upload wins over both
    // "cached" here and "checking" two rows below.
    QTest::newRow("uploading: no badge, no taps, even once cached")
        << true << false << false << true << Badge::None << Tap::Nothing << QString();
    QTest::newRow("downloading: no badge, no taps")
        << false << true << false << false << Badge::None << Tap::Nothing << QString();
    QTest::newRow("uploading while checking: no badge")
        << true << false << true << false << Badge::None << Tap::Nothing << QString();
    QTest::newRow("checking: spinner, no taps")
        << false << false << true << false << Badge::Checking << Tap::Nothing << u"正在检查视频"_s;
    QTest::newRow("cached: play opens") << false << false << false << true << Badge::Play << Tap::Open << u"播放视频"_s;
    QTest::newRow("not cached: the download")
        << false << false << false << false << Badge::Download << Tap::Download << u"下载视频"_s;
}

void TestVideoMessageTexts::states()
{
    QFETCH(bool, uploading);
    QFETCH(bool, downloading);
    QFETCH(bool, checking);
    QFETCH(bool, cached);
    QFETCH(VideoMessageTexts::Badge, badge);
    QFETCH(VideoMessageTexts::TapAction, tap);
    QFETCH(QString, name);

    QCOMPARE(VideoMessageTexts::badge(uploading, downloading, checking, cached), badge);
    QCOMPARE(VideoMessageTexts::tapAction(uploading, downloading, checking, cached), tap);
    // The name is asked for the row's own badge, which the first comparison has already found
    // equal to the computed one.
    QCOMPARE(VideoMessageTexts::badgeName(badge), name);
}

BREVANT_TEST_GUILESS_MAIN(TestVideoMessageTexts)
#include "tst_video_message_texts.moc"

/*
 * Compares the exact lines the logger writes for a given call, time stamp included. A test pins
 * the clock, starts a capture, makes one Logger call and compares the captured list with the
 * expected one, so a missing, extra or reordered line fails. The first table covers levels, tags
 * and the extra error lines; the second covers the stamp alone.
 */
#include "core/utils/logger.h"
#include "log_capture.h"
#include "scoped_clock.h"
#include "test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Names the Logger function a row calls. The functions take different arguments, so a row holds
// the widest set and lines() passes on what the chosen one accepts.
enum class Call { debug, info, warning, warn, error, log };

// 2026-03-04 05:06:07.089 UTC
const QDateTime kInstant(QDate(2026, 3, 4), QTime(5, 6, 7, 89), QTimeZone::utc());
// The stamp for kInstant, written out by hand rather than formatted, so a formatting mistake
// cannot hide on both sides. Change the two together.
const QString kLogStamp = u"2026-03-04 05:06:07.089Z"_s;
} // namespace

// Lets the enums serve as column types in the test tables. The macro has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Call)
Q_DECLARE_METATYPE(LogLevel)

class TestLogger : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void timestamp_data();
    void timestamp();
};

void TestLogger::lines_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<LogLevel>("level"); // only for Call::log
    QTest::addColumn<QString>("tag");    // null: no tag given
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("stackTrace");
    // One entry per line in the order written; an empty list means that nothing may be written.
    QTest::addColumn<QStringList>("expected");

    const QString none;
    const auto lvl = LogLevel::debug; // unused by the named calls

    // Below the warning threshold nothing is written, whatever else is passed.
    QTest::newRow("debug writes nothing") << Call::debug << lvl << u"T"_s << none << none << QStringList{};
    QTest::newRow("info writes nothing") << Call::info << lvl << u"T"_s << none << none << QStringList{};
    QTest::newRow("log info with error writes nothing")
        << Call::log << LogLevel::info << u"T"_s << u"boom"_s << u"at x"_s << QStringList{};

    QTest::newRow("warning with tag") << Call::warning << lvl << u"AuthProvider"_s << none << none
                                      << QStringList{kLogStamp + u" [WARNING] [AuthProvider] x"_s};
    QTest::newRow("warn forwards to warning")
        << Call::warn << lvl << u"T"_s << none << none << QStringList{kLogStamp + u" [WARNING] [T] x"_s};
    // A null tag, as opposed to a missing argument: lines() passes the tag in every case.
    QTest::newRow("no tag reads APP") << Call::warning << lvl << none << none << none
                                      << QStringList{kLogStamp + u" [WARNING] [APP] x"_s};

    QTest::newRow("error alone: one line")
        << Call::error << lvl << u"T"_s << none << none << QStringList{kLogStamp + u" [ERROR] [T] x"_s};
    // The follow-up lines carry neither stamp nor level nor tag.
    QTest::newRow("error with error and stack: three lines in order")
        << Call::error << lvl << u"T"_s << u"boom"_s << u"#0 main"_s
        << QStringList{kLogStamp + u" [ERROR] [T] x"_s, u"Error: boom"_s, u"Stack trace: #0 main"_s};
    // A null error leaves its line out altogether instead of writing an empty "Error: ".
    QTest::newRow("error with stack only") << Call::error << lvl << none << none << u"#0 main"_s
                                           << QStringList{kLogStamp + u" [ERROR] [APP] x"_s, u"Stack trace: #0 main"_s};
    // No named call in the enum covers fatal, so it goes through log. It gets the "Error: " line
    // just as error does, and no stack line because none was passed.
    QTest::newRow("fatal through log") << Call::log << LogLevel::fatal << u"T"_s << u"boom"_s << none
                                       << QStringList{kLogStamp + u" [FATAL] [T] x"_s, u"Error: boom"_s};
    // error and stackTrace belong to error and fatal lines only.
    QTest::newRow("warning given an error: one line") << Call::log << LogLevel::warning << u"T"_s << u"boom"_s
                                                      << u"#0 main"_s << QStringList{kLogStamp + u" [WARNING] [T] x"_s};
}

void TestLogger::lines()
{
    QFETCH(Call, call);
    QFETCH(LogLevel, level);
    QFETCH(QString, tag);
    QFETCH(QString, error);
    QFETCH(QString, stackTrace);
    QFETCH(QStringList, expected);

    ScopedClock clock(kInstant);
    LogCapture capture;
    const QString message = u"x"_s;
    // There is no default branch, so a compiler that warns about unhandled enumerators points here
    // when Call grows.
    switch (call) {
    case Call::debug:
        Logger::debug(message, tag);
        break;
    case Call::info:
        Logger::info(message, tag);
        break;
    case Call::warning:
        Logger::warning(message, tag);
        break;
    case Call::warn:
        Logger::warn(message, tag);
        break;
    case Call::error:
        Logger::error(message, tag, error, stackTrace);
        break;
    case Call::log:
        Logger::log(message, level, tag, error, stackTrace);
        break;
    }

    QCOMPARE(capture.lines(), expected);
}

// The zone row crosses a year: 07:30 on 1 January in Shanghai, eight hours ahead of UTC, is 23:30
// on 31 December 2025, so the date must be converted along with the time.
void TestLogger::timestamp_data()
{
    QTest::addColumn<QDateTime>("instant");
    QTest::addColumn<QString>("expected");

    QTest::newRow("milliseconds padded to three digits")
        << QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), QTimeZone::utc()) << u"2026-01-02 03:04:05.006Z"_s;
    QTest::newRow("whole second keeps .000")
        << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59), QTimeZone::utc()) << u"2026-12-31 23:59:59.000Z"_s;
    // The stamp is UTC even when the clock and the local zone are elsewhere.
    QTest::newRow("written in UTC") << QDateTime(QDate(2026, 1, 1), QTime(7, 30), QTimeZone("Asia/Shanghai"))
                                    << u"2025-12-31 23:30:00.000Z"_s;
}

void TestLogger::timestamp()
{
    QFETCH(QDateTime, instant);
    QFETCH(QString, expected);
    // An unknown time zone makes the QDateTime invalid; failing here shows that cause instead of a
    // puzzling stamp.
    QVERIFY(instant.isValid());

    // The local zone is Shanghai for the UTC rows as well: a stamp in local time would read
    // 11:04:05.006 in the first row instead of 03:04:05.006.
    ScopedClock clock(instant, QTimeZone("Asia/Shanghai"));
    LogCapture capture;
    // A warning, because lines() expects debug and info to write nothing.
    Logger::warning(u"m"_s, u"T"_s);

    QCOMPARE(capture.lines(), QStringList{expected + u" [WARNING] [T] m"_s});
}

BREVANT_TEST_APPLESS_MAIN(TestLogger)
#include "tst_logger.moc"

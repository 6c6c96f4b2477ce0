#include "client_process.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr int kStartupRuns = 10;

template <typename T>
T median(QList<T> values)
{
    std::ranges::sort(values);
    return values[values.size() / 2];
}
} // namespace

// The built client from its process start to its first drawn frame, as a
// user starts it (no server configured, a fresh home) on the test's X
// server: the time, and the resident memory at that frame. Each run starts a
// new process; the figures are the medians.
class BenchStartup : public QObject
{
    Q_OBJECT

private slots:
    void startToFirstFrame();
};

void BenchStartup::startToFirstFrame()
{
    if (QGuiApplication::platformName() != "xcb"_L1) QSKIP("needs an X display (the \"gui\" label provides one)");
    QList<qint64> milliseconds;
    QList<qint64> residentKiB;
    for (int run = 0; run < kStartupRuns; ++run) {
        ClientProcess client(QStringLiteral(BREVANT_EXECUTABLE));
        QElapsedTimer clock;
        clock.start();
        QVERIFY2(client.start(), qPrintable(client.errorString()));
        QVERIFY2(client.waitForDrawnFrame(30'000), qPrintable(client.failureReport()));
        milliseconds.append(clock.elapsed());
        residentKiB.append(client.residentKiB());
    }
    qInfo("bench_startup: process start to first frame, median of %d runs: %lld ms (runs: %s)", kStartupRuns,
          median(milliseconds), qPrintable([&] {
              QStringList texts;
              for (qint64 value : milliseconds)
                  texts.append(QString::number(value));
              return texts.join(u' ');
          }()));
    qInfo("bench_startup: resident memory at the first frame, median: %lld KiB", median(residentKiB));
}

BREVANT_TEST_MAIN(BenchStartup)
#include "bench_startup.moc"

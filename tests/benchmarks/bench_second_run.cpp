#include "build_paths.h"
#include "client_process.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr int kSecondRuns = 5;
// What a user waits for at most after `scripts/run` with nothing to build.
constexpr qint64 kSecondStartBudgetMs = 5000;
} // namespace

// `scripts/run` a second time, with nothing to build: from the command to
// the client's first drawn frame, on the test's X server and in the build
// folder the tests run from. The first run pays for the package check and
// anything left to build; the figures are those of the runs after it.
class BenchSecondRun : public QObject
{
    Q_OBJECT

private slots:
    void commandToFirstFrame();
};

void BenchSecondRun::commandToFirstFrame()
{
    if (QGuiApplication::platformName() != "xcb"_L1) QSKIP("needs an X display (the \"gui\" label provides one)");
    qputenv("BUILD_DIR", fromTestExecutableFolder(QStringLiteral(BREVANT_BUILD_DIR)).toLocal8Bit());
    QList<qint64> milliseconds;
    for (int run = 0; run <= kSecondRuns; ++run) {
        // scripts/run ends by becoming the client: the window is the command's own.
        ClientProcess command(QStringLiteral(BREVANT_SOURCE_DIR "/scripts/run"));
        QElapsedTimer clock;
        clock.start();
        QVERIFY2(command.start(), qPrintable(command.errorString()));
        QVERIFY2(command.waitForDrawnFrame(600'000), qPrintable(command.failureReport()));
        if (run > 0) milliseconds.append(clock.elapsed());
    }
    std::ranges::sort(milliseconds);
    QStringList texts;
    for (qint64 value : milliseconds)
        texts.append(QString::number(value));
    qInfo("bench_second_run: scripts/run to the first frame, nothing to build, %d runs: median %lld ms, "
          "worst %lld ms (budget %lld ms; sorted: %s)",
          kSecondRuns, milliseconds[milliseconds.size() / 2], milliseconds.last(), kSecondStartBudgetMs,
          qPrintable(texts.join(u' ')));
}

BREVANT_TEST_MAIN(BenchSecondRun)
#include "bench_second_run.moc"

#include "../core/models/json_literal.h"
#include "client_process.h"
#include "fake_brevant_server.h"
#include "fake_client_config_routes.h"
#include "test_registry.h"

#include <QDir>
#include <QGuiApplication>
#include <QTest>

#include <signal.h>

using namespace Qt::StringLiterals;

namespace {
const auto kBrevantExecutable = QStringLiteral(BREVANT_EXECUTABLE);

bool needsX()
{
    return QGuiApplication::platformName() == "xcb"_L1;
}
} // namespace

// The built client, started as a user starts it: it draws its first frame,
// shows the site's watermark once the server's configuration arrives, and
// ends through its orderly exit when the system asks it to terminate.
class TestBrevantProcess : public QObject
{
    Q_OBJECT

private slots:
    void sigtermExitsCleanly();
    void splashUnderTheWatermark();
    void aFreshProfileAsksNoServer();
};

void TestBrevantProcess::sigtermExitsCleanly()
{
    if (!needsX()) QSKIP("needs an X display (the \"gui\" label provides one)");
    ClientProcess client(kBrevantExecutable);
    QVERIFY2(client.start(), qPrintable(client.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(client.viewableWindow() || client.process().state() == QProcess::NotRunning, 30'000);
    QCOMPARE(client.process().state(), QProcess::Running);

    QCOMPARE(::kill(pid_t(client.process().processId()), SIGTERM), 0);
    QVERIFY(client.process().waitForFinished(30'000));
    const QString output = QString::fromUtf8(client.process().readAllStandardOutput());
    // Killed by the signal, the client would end abnormally; a failed exit step
    // would log an error and leave it running.
    QCOMPARE(client.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.process().exitCode(), 0);
    // No error on the way either: in particular the tray icon asset was found beside the executable.
    QVERIFY2(!output.contains(u"[ERROR]"_s), qPrintable(output));
}

void TestBrevantProcess::splashUnderTheWatermark()
{
    if (!needsX()) QSKIP("needs an X display (the \"gui\" label provides one)");
    FakeBrevantServer server;
    QVERIFY(server.start());
    FakeClientConfigRoutes configRoutes(server);
    configRoutes.setConfig(jsonObject(R"({"siteName": "Brevant Demo",
                                          "watermark": {"enabled": true, "fontSize": 16, "gap": 80}})"));

    ClientProcess client(kBrevantExecutable);
    client.setPreference(u"serverHost"_s, server.host());
    client.setPreference(u"serverUseHttps"_s, false);
    QVERIFY2(client.start(), qPrintable(client.errorString()));
    QVERIFY2(client.waitForDrawnFrame(30'000), qPrintable(client.failureReport()));
    // The configuration is asked for at start-up.
    QTRY_VERIFY_WITH_TIMEOUT(configRoutes.requestCount() >= 1, 30'000);

    // The watermark's faint grey text over the page: some pixels a little
    // darker than the page around them.
    QImage frame;
    const auto faintPixels = [&frame] {
        int count = 0;
        const QRgb background = frame.pixel(2, frame.height() - 2);
        for (int y = 0; y < frame.height(); y += 2) {
            for (int x = 0; x < frame.width(); x += 2) {
                const int darker = qGray(background) - qGray(frame.pixel(x, y));
                if (darker >= 3 && darker <= 40) ++count;
            }
        }
        return count;
    };
    // The page may move on from the splash between two grabs, and QTRY checks
    // its condition once more after the wait: keep the first frame that showed it.
    bool watermarked = false;
    const auto grabWatermarked = [&] {
        if (watermarked) return true;
        frame = client.grabWindow();
        watermarked = !frame.isNull() && faintPixels() > 200;
        return watermarked;
    };
    QTRY_VERIFY_WITH_TIMEOUT(grabWatermarked(), 10'000);
    // Without a stored sign-in the sign-in page opens and asks once more,
    // unless the start-up request is still out (the page then waits for its
    // answer): one or two, never more.
    QVERIFY2(configRoutes.requestCount() <= 2, qPrintable(QString::number(configRoutes.requestCount())));
    const QString screenshot = QDir::temp().filePath(u"brevant-splash.png"_s);
    frame.save(screenshot);
    qInfo("the window as drawn: %s", qPrintable(screenshot));
}

void TestBrevantProcess::aFreshProfileAsksNoServer()
{
    if (!needsX()) QSKIP("needs an X display (the \"gui\" label provides one)");
    FakeBrevantServer server;
    QVERIFY(server.start());
    FakeClientConfigRoutes configRoutes(server);

    // The client's own timeline on its standard error tells when the sign-in page is up.
    const QByteArray traceBefore = qgetenv("BREVANT_STARTUP_TRACE");
    qputenv("BREVANT_STARTUP_TRACE", "1");
    ClientProcess client(kBrevantExecutable);
    const bool started = client.start();
    if (traceBefore.isNull())
        qunsetenv("BREVANT_STARTUP_TRACE");
    else
        qputenv("BREVANT_STARTUP_TRACE", traceBefore);
    QVERIFY2(started, qPrintable(client.errorString()));

    // Nothing stored: the splash gives way to the sign-in page, which loads
    // the site's settings as it opens. Some frames of its arrival later both
    // loads have had their turn.
    QByteArray trace, output;
    const auto signInFrames = [&] {
        trace += client.process().readAllStandardError();
        output += client.process().readAllStandardOutput();
        return trace.count("top route \"/login\"");
    };
    QTRY_VERIFY_WITH_TIMEOUT(signInFrames() >= 10 || client.process().state() != QProcess::Running, 30'000);
    QVERIFY2(client.process().state() == QProcess::Running, output.constData());
    QCOMPARE(::kill(pid_t(client.process().processId()), SIGTERM), 0);
    QVERIFY(client.process().waitForFinished(30'000));
    output += client.process().readAllStandardOutput();

    // No address, no request: neither an attempt at an empty address nor its failure in the log.
    QVERIFY2(!output.contains("拉取客户端配置失败"), output.constData());
    QCOMPARE(configRoutes.requestCount(), 0);
}

BREVANT_TEST_MAIN(TestBrevantProcess)
#include "tst_brevant_process.moc"

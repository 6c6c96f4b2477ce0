/*
 * Starts the built client as a separate process with a list of files, waits until its window is
 * drawn, then talks to it over a local socket as another process would. Requests and replies are
 * JSON objects, one per line, and call() sends one and waits for its answer. The steps run on one
 * child and build on each other: show, a broken request, close twice, show again, then SIGTERM.
 * The child's output is searched for errors at the end.
 */
#include "client_process.h"
#include "features/media_preview/media_preview_window.h"
#include "platform/local_window_channel.h"
#include "test_registry.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTest>

#include <signal.h>

using namespace Qt::StringLiterals;

namespace {
// The build passes the path in as a macro, which has to be a string literal for QStringLiteral.
const auto kChildExecutable = QStringLiteral(BREVANT_EXECUTABLE);

// Builds the JSON text that describes a gallery, one file message per name. The same form serves
// as the start argument and as the argument of a show request. The name doubles as the message id,
// so names within one list should differ.
QString childFiles(const QStringList &names)
{
    QJsonArray messages;
    for (const QString &name : names)
        messages.append(QJsonObject{{u"objectId"_s, name},
                                    {u"createdAt"_s, u"2024-03-05T09:07:00.000Z"_s},
                                    {u"userId"_s, u"u-other"_s},
                                    {u"content"_s, QJsonObject{{u"type"_s, u"file"_s}, {u"fileName"_s, name}}}});
    return QString::fromUtf8(QJsonDocument(QJsonObject{{u"type"_s, u"mediaPreview"_s}, {u"messages"_s, messages}})
                                 .toJson(QJsonDocument::Compact));
}

QString childShotPath(const QString &name)
{
    const QString shots = QDir::temp().filePath(u"brevant-media-gallery-screens"_s);
    // mkpath also succeeds when the directory is already there, so repeated runs share it and
    // overwrite the picture.
    QDir().mkpath(shots);
    return QDir(shots).filePath(name);
}
} // namespace

// The built client started as a media-preview child window, under X: it
// shows the gallery alone, answers other processes over its channel, and
// stays when closed.
class TestMediaPreviewChildProcess : public QObject
{
    Q_OBJECT

private slots:
    void childWindowProcess();

private:
    QJsonObject call(QLocalSocket &socket, const QJsonObject &frame);
};

// Compact JSON holds no raw line break, so the added one marks the end of the request. If no full
// line comes back within 10 s, the result is an object that matches none of the expected replies,
// and the caller's comparison fails.
QJsonObject TestMediaPreviewChildProcess::call(QLocalSocket &socket, const QJsonObject &frame)
{
    socket.write(QJsonDocument(frame).toJson(QJsonDocument::Compact) + '\n');
    socket.flush();
    if (!QTest::qWaitFor([&socket] { return socket.canReadLine(); }, 10'000)) return {{u"timeout"_s, true}};
    return QJsonDocument::fromJson(socket.readLine()).object();
}

void TestMediaPreviewChildProcess::childWindowProcess()
{
    // The test reads pixels from the child's window, which needs a real X display.
    if (QGuiApplication::platformName() != "xcb"_L1) QSKIP("needs an X display (the \"gui\" label provides one)");
    ClientProcess child(kChildExecutable,
                        {QString::fromLatin1(kWindowArgumentsOption), childFiles({u"季度报告.pdf"_s, u"b.zip"_s})});
    QVERIFY2(child.start(), qPrintable(child.errorString()));
    QVERIFY2(child.waitForDrawnFrame(30'000), qPrintable(child.failureReport()));
    // The controls bar's "更多" button at the top right, once drawn.
    const auto moreButtonDrawn = [&child] {
        const QImage shown = child.grabWindow();
        // Looks at the last 40 columns, in rows 16 to 39, for one pixel brighter than mid grey; a
        // window 800 wide is searched from x = 760. An empty grab has width 0, so x starts at -40,
        // the loop does not run and the caller tries again.
        for (int x = shown.width() - 40; x > 0 && x < shown.width(); ++x)
            for (int y = 16; y < 40 && y < shown.height(); ++y)
                if (qGray(shown.pixel(x, y)) > 128) return true;
        return false;
    };
    // The first drawn frame may come before the controls, so the button gets a wait of its own.
    QTRY_VERIFY_WITH_TIMEOUT(moreButtonDrawn(), 10'000);
    QVERIFY(child.grabWindow().save(childShotPath(u"child-window.png"_s)));

    QLocalSocket socket;
    // The name is derived from the process id, so the test can find this child's channel without
    // being told.
    const QString name = LocalWindowChannel::serverNameFor(child.process().processId());
    // The child may not be listening yet. Each try drops the previous one with abort(), since a
    // socket still connecting refuses a new attempt, and the last operand decides whether to go
    // on.
    QTRY_VERIFY_WITH_TIMEOUT((socket.abort(), socket.connectToServer(name), socket.waitForConnected(200)), 10'000);
    const QFileInfo socketFile(socket.fullServerName());
    // No group or other bit may be set: other users of the machine must not reach the channel.
    QCOMPARE(socketFile.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                         QFile::WriteOther | QFile::ExeOther),
             QFile::Permissions());

    // A request without a return value is answered with an explicit null under "result", not with
    // an empty object.
    const QJsonObject none{{u"result"_s, QJsonValue()}};
    const QString channel = QString::fromLatin1(kMediaPreviewWindowChannel);
    QCOMPARE(call(socket, {{u"method"_s, u"showMediaPreview"_s}, {u"arguments"_s, childFiles({u"c.mp3"_s})}}), none);
    // The argument is a cut-off JSON text. It gets the same reply, and the calls after it show
    // that the child is still working.
    QCOMPARE(call(socket, {{u"method"_s, u"showMediaPreview"_s}, {u"arguments"_s, u"{"_s}}), none);
    QCOMPARE(call(socket, {{u"channel"_s, channel}, {u"method"_s, u"close"_s}}), none);
    // Closing a window that is already closed is not an error.
    QCOMPARE(call(socket, {{u"channel"_s, channel}, {u"method"_s, u"close"_s}}), none);
    // Closed, the program stays and comes back on the next request.
    QCOMPARE(child.process().state(), QProcess::Running);
    QCOMPARE(call(socket, {{u"method"_s, u"showMediaPreview"_s}, {u"arguments"_s, childFiles({u"d.txt"_s})}}), none);
    // The reply alone does not prove that the window came back, so a newly drawn frame is awaited
    // too.
    QVERIFY2(child.waitForDrawnFrame(30'000), qPrintable(child.failureReport()));
    QCOMPARE(child.process().state(), QProcess::Running);

    QCOMPARE(::kill(pid_t(child.process().processId()), SIGTERM), 0);
    QVERIFY(child.process().waitForFinished(30'000));
    // Read after the child has ended, so messages written during its shutdown are included.
    const QString output =
        QString::fromUtf8(child.process().readAllStandardOutput() + child.process().readAllStandardError());
    // No failure on the way: the media engine, the channel and its close interceptor, the window.
    QVERIFY2(!output.contains(u"[ERROR]"_s), qPrintable(output));
}

BREVANT_TEST_MAIN(TestMediaPreviewChildProcess)
#include "tst_media_preview_child_process.moc"

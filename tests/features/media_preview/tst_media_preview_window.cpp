/*
 * Checks how a process decides to become a media-preview window and how that window then behaves.
 * The command-line tests call runMediaPreviewWindowIfNeeded with a recording launcher and compare
 * its answer, the launches and the log. The theme test reads entries from a settings file of its
 * own. childWindow starts the real window and sends it JSON lines over a local socket; its blocks
 * build on each other, because the request serial, the close counter and the open or closed state
 * carry over from one to the next. initTestCase has to come first, since childWindow writes to the
 * shared StorageService.
 */
#include "core/api/ordered_json_object.h"
#include "core/providers/app_providers.h"
#include "core/providers/theme_provider.h"
#include "core/utils/storage_service.h"
#include "features/chat/widgets/media_preview/media_preview_controller.h"
#include "features/media_preview/media_preview_window.h"
#include "features/media_preview/media_preview_window_app.h"
#include "features/media_preview/media_preview_window_arguments.h"
#include "log_capture.h"
#include "platform/local_window_channel.h"
#include "platform/window_channel_frame.h"
#include "quick_item_lookup.h"
#include "run_task.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The index differs from the default of 0, so commandLines can tell that the launcher received the
// parsed arguments and not an empty set.
const QString kPreviewJson = uR"({"type":"mediaPreview","source":"message","initialIndex":2})"_s;

// Arguments of `count` picture messages that start at `initialIndex`.
QString windowPictures(int count, int initialIndex)
{
    // The contents are of type "file" with only a name, so they give no url to load. The index is
    // not checked against the count: windowPictures(3, 1) gives m0, m1 and m2 and starts at m1.
    QJsonArray messages;
    for (int i = 0; i < count; ++i)
        messages.append(
            QJsonObject{{u"objectId"_s, u"m%1"_s.arg(i)},
                        {u"createdAt"_s, u"2024-03-05T09:07:00.000Z"_s},
                        {u"userId"_s, u"u-other"_s},
                        {u"content"_s, QJsonObject{{u"type"_s, u"file"_s}, {u"fileName"_s, u"%1.pdf"_s.arg(i)}}}});
    return QString::fromUtf8(
        QJsonDocument(
            QJsonObject{{u"type"_s, u"mediaPreview"_s}, {u"messages"_s, messages}, {u"initialIndex"_s, initialIndex}})
            .toJson(QJsonDocument::Compact));
}
} // namespace

// The start-up check for a media-preview child window (which command lines
// make this process one), the child window itself as it runs in this
// process, driven over its channel as another process would, and its theme.
class TestMediaPreviewWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void commandLines_data();
    void commandLines();
    void theme_data();
    void theme();
    void childWindow();

private:
    // Sends one call over the window's channel and answers the reply line's object.
    QJsonObject call(const QJsonObject &frame);

    QTemporaryDir m_settingsDir;
    // A member because childWindow opens the connection and call() uses it for each exchange.
    QLocalSocket m_socket;
};

void TestMediaPreviewWindow::initTestCase()
{
    useTestSettings(m_settingsDir.path(), u"tst_media_preview_window"_s);
}

void TestMediaPreviewWindow::commandLines_data()
{
    // The list begins with the program's path, as in argv. The warning column holds only the start
    // of the expected line, since the parser's own reason may follow it.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("childWindow");
    QTest::addColumn<QString>("warning"); // empty: none

    const QString program = u"/usr/bin/brevant"_s;
    const QString option = QString::fromLatin1(kWindowArgumentsOption);
    QTest::newRow("the main window: no option") << QStringList{program} << false << QString();
    QTest::newRow("preview arguments") << QStringList{program, option, kPreviewJson} << true << QString();
    QTest::newRow("preview arguments after =")
        << QStringList{program, option + u'=' + kPreviewJson} << true << QString();
    QTest::newRow("beside other options")
        << QStringList{program, u"--verbose"_s, option, kPreviewJson, u"-x"_s} << true << QString();
    // Well-formed arguments of another type are no error: the answer is false and nothing is
    // logged.
    QTest::newRow("another window's arguments")
        << QStringList{program, option, uR"({"type":"settings"})"_s} << false << QString();
    // An empty text after "=" counts as no preview arguments and stays silent, unlike the next
    // row, where the text is missing altogether.
    QTest::newRow("empty text") << QStringList{program, option + u'='} << false << QString();
    QTest::newRow("the option without its text")
        << QStringList{program, option} << false
        << u"[WARNING] [MediaPreviewWindow] 获取当前窗口信息失败: --window-arguments without its text"_s;
    // Both spellings count together, so one use with a space and one with "=" already make two.
    // Neither is used, although each alone would be valid.
    QTest::newRow("the option twice")
        << QStringList{program, option, kPreviewJson, option + u'=' + kPreviewJson} << false
        << u"[WARNING] [MediaPreviewWindow] 获取当前窗口信息失败: --window-arguments given more than once"_s;
    QTest::newRow("unreadable arguments") << QStringList{program, option, u"{\"type\":"_s} << false
                                          << u"[WARNING] [MediaPreviewWindow] 解析媒体预览窗口参数失败: "_s;
    // The type matches, so the wrong kind of index is reported, and the answer is still false so
    // that the program starts normally.
    QTest::newRow("index as a text: the normal start")
        << QStringList{program, option, uR"({"type":"mediaPreview","initialIndex":"2"})"_s} << false
        << u"[WARNING] [MediaPreviewWindow] 解析媒体预览窗口参数失败: "_s;
    // The program's own path is no option, whatever it is called.
    QTest::newRow("program named like the option") << QStringList{option, kPreviewJson} << false << QString();
}

void TestMediaPreviewWindow::commandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, childWindow);
    QFETCH(QString, warning);
    LogCapture log;

    // The launcher fills this list instead of opening a window. It is a coroutine that reaches the
    // list by reference, so the list and the lambda must live until runTask returns; waiting
    // within the same expression sees to that.
    QList<MediaPreviewWindowArguments> launched;
    const bool answer = runTask(runMediaPreviewWindowIfNeeded(
        arguments, [&launched](const MediaPreviewWindowArguments &shown) -> QCoro::Task<> {
            launched.append(shown);
            co_return;
        }));

    QCOMPARE(answer, childWindow);
    // The launcher must run exactly once when the answer is true and not at all when it is false.
    QCOMPARE(launched.size(), childWindow ? 1 : 0);
    if (childWindow) QCOMPARE(launched.constFirst().initialIndex, 2);
    const QStringList warnings = log.lines().filter(u"[WARNING]"_s);
    if (warning.isEmpty()) {
        QCOMPARE(warnings, QStringList());
    } else {
        QCOMPARE(warnings.size(), 1);
        // The stamp at the start of a log line varies, so it is cut off before the beginnings are
        // compared.
        QVERIFY2(LogCapture::afterStamp(warnings.constFirst()).startsWith(warning), qPrintable(log.joined()));
    }
}

void TestMediaPreviewWindow::theme_data()
{
    // A null variant means that the entry is not written at all, which a stored text could not
    // express. Stored indexes are texts, so the rows can also hold ones that are not numbers.
    QTest::addColumn<QVariant>("colourIndex"); // null: not stored
    QTest::addColumn<QVariant>("fontIndex");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("colour");
    QTest::addColumn<qreal>("fontSize");

    QTest::newRow("nothing stored: the first colour, 14") << QVariant() << QVariant() << false << 0 << qreal(14);
    // An index beyond the end is clamped to the last entry, here 40 to 23. Font indexes behave
    // alike: -1 becomes 0 and gives 12, and 9 becomes 3 and gives 18.
    QTest::newRow("colour 40: the last colour") << QVariant(u"40"_s) << QVariant(u"2"_s) << false << 23 << qreal(16);
    QTest::newRow("font -1: 12") << QVariant(u"5"_s) << QVariant(u"-1"_s) << true << 5 << qreal(12);
    QTest::newRow("font 9: 18") << QVariant(u"-3"_s) << QVariant(u"9"_s) << false << 0 << qreal(18);
    // A text that is no number falls back to the default and is not clamped, so the font is 14
    // here and not the 12 of index 0.
    QTest::newRow("no numbers: the defaults") << QVariant(u"red"_s) << QVariant(u"big"_s) << false << 0 << qreal(14);
}

void TestMediaPreviewWindow::theme()
{
    QFETCH(QVariant, colourIndex);
    QFETCH(QVariant, fontIndex);
    QFETCH(bool, dark);
    QFETCH(int, colour);
    QFETCH(qreal, fontSize);
    QTemporaryDir dir;
    // Each row gets its own file, so nothing stored by another row or in the shared instance shows
    // through. The folder is declared before the storage and is therefore removed after it.
    StorageService storage(std::make_unique<QSettings>(dir.filePath(u"p.ini"_s), QSettings::IniFormat));
    if (!colourIndex.isNull())
        storage.setString(QString::fromLatin1(ThemeProvider::kThemeColorIndexEntry), colourIndex.toString());
    if (!fontIndex.isNull())
        storage.setString(QString::fromLatin1(ThemeProvider::kFontSizeIndexEntry), fontIndex.toString());
    storage.setBool(QString::fromLatin1(ThemeProvider::kIsDarkEntry), dark);

    const MediaPreviewWindowTheme theme = MediaPreviewWindowTheme::load(storage);
    QCOMPARE(theme.primaryColor, QColor::fromRgba(ThemeProvider::kThemeColors[colour]));
    QCOMPARE(theme.fontSize, fontSize);
    QCOMPARE(theme.isDark, dark);
    // The theme data handed on must agree with the separate fields, as both are filled by the same
    // load.
    QCOMPARE(theme.data.primaryColor, theme.primaryColor);
    QCOMPARE(theme.data.isDark, dark);
}

QJsonObject TestMediaPreviewWindow::call(const QJsonObject &frame)
{
    // A frame is one line. Compact JSON contains no line breaks, so the added newline is the only
    // one and marks the end.
    m_socket.write(QJsonDocument(frame).toJson(QJsonDocument::Compact) + '\n');
    m_socket.flush();
    // qWaitFor keeps the event loop running, which the window needs to answer from this same
    // process. The object given on timeout holds neither "result" nor "error", so the callers'
    // checks fail on it.
    if (!QTest::qWaitFor([this] { return m_socket.canReadLine(); }, 5000)) return {{u"timeout"_s, true}};
    return QJsonDocument::fromJson(m_socket.readLine()).object();
}

void TestMediaPreviewWindow::childWindow()
{
    // The later check for exactly one top-level window only means something if none is open at the
    // start.
    QVERIFY(QGuiApplication::topLevelWindows().isEmpty());
    // The user's stored theme: dark, the fourth colour, the largest font.
    StorageService &preferences = StorageService::instance();
    preferences.setString(QString::fromLatin1(ThemeProvider::kThemeColorIndexEntry), u"3"_s);
    preferences.setString(QString::fromLatin1(ThemeProvider::kFontSizeIndexEntry), u"3"_s);
    preferences.setBool(QString::fromLatin1(ThemeProvider::kIsDarkEntry), true);
    LogCapture log;
    // Without a launcher argument the real window is opened. It gets three messages and starts at
    // the second.
    QVERIFY(runTask(runMediaPreviewWindowIfNeeded(
        {u"brevant"_s, QString::fromLatin1(kWindowArgumentsOption), windowPictures(3, 1)})));
    MediaPreviewWindow *child = MediaPreviewWindow::current();
    QVERIFY(child);

    // One window, the gallery's, shown: no main window, no app-wide providers.
    QPointer<QQuickWindow> window = child->window();
    // The QPointer turns null if the window is deleted, so the check near the end can tell a
    // hidden window from a destroyed one.
    QVERIFY(window);
    QTRY_VERIFY(window->isVisible());
    QCOMPARE(QGuiApplication::topLevelWindows().size(), 1);
    QCOMPARE(AppProviders::forEngine(qmlEngine(window)), nullptr);
    // The views draw in that theme; nothing of it was written back.
    const ThemeProvider &themes = ThemeProvider::instance();
    QVERIFY(themes.isDarkMode());
    QCOMPARE(themes.primaryColor(), QColor::fromRgba(ThemeProvider::kThemeColors[3]));
    QCOMPARE(themes.fontSize(), ThemeProvider::kFontSizes[3]);
    QVERIFY(themes.isLandscape());
    QVERIFY(!preferences.getBool(QString::fromLatin1(ThemeProvider::kFollowSystemEntry)));
    // Looks the controller up afresh on each call, because a new request replaces it and closing
    // removes it. It gives null when the holder or the controller is missing, so callers wait for
    // it before using it.
    const auto gallery = [&window]() -> MediaPreviewController * {
        QQuickItem *holder = itemNamed(window->contentItem(), u"mediaPreviewWindowGallery"_s);
        return holder ? holder->findChild<MediaPreviewController *>() : nullptr;
    };
    QTRY_VERIFY(gallery());
    QCOMPARE(gallery()->count(), 3);
    QCOMPARE(gallery()->currentIndex(), 1);
    // Full screen in its own window, without a close button of its own.
    QVERIFY(!gallery()->floatingMode());
    QVERIFY(!gallery()->showCloseButton());

    // The channel's socket: the user's alone.
    const QFileInfo socketFile(child->channel().fullServerName());
    QVERIFY(socketFile.exists());
    // The mask keeps only the read and write bits of group and others, all of which must be clear.
    // The owner's bits are not compared.
    QCOMPARE(socketFile.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
    // The name depends only on the process id, so another process that knows the id can work it
    // out.
    QCOMPARE(socketFile.fileName(), LocalWindowChannel::serverNameFor(QCoreApplication::applicationPid()));
    m_socket.connectToServer(child->channel().fullServerName());
    QVERIFY(m_socket.waitForConnected(5000));

    MediaPreviewWindowApp &app = child->app();
    const QString channel = QString::fromLatin1(kMediaPreviewWindowChannel);
    // A new request while it shows: a new gallery over the new items.
    QPointer<MediaPreviewController> first = gallery();
    // A frame may leave out the channel. A method without a return value answers with a null
    // result.
    QCOMPARE(call({{u"method"_s, u"showMediaPreview"_s}, {u"arguments"_s, windowPictures(1, 0)}}),
             (QJsonObject{{u"result"_s, QJsonValue()}}));
    // The serial counts requests that came over the channel, so the gallery from the start-up
    // arguments has not raised it.
    QCOMPARE(app.requestSerial(), 1);
    // Null here means that the old controller is destroyed, so the gallery found next is a new one
    // and not the old one refilled.
    QTRY_VERIFY(!first);
    QTRY_VERIFY(gallery());
    QCOMPARE(gallery()->count(), 1);

    // Bad requests change nothing; a non-text argument fails the call.
    QCOMPARE(call({{u"method"_s, u"showMediaPreview"_s}, {u"arguments"_s, u"{not json"_s}}),
             (QJsonObject{{u"result"_s, QJsonValue()}}));
    // Arguments of another window type get the same null result as a valid request, so the reply
    // doesn't show whether anything happened. The unchanged serial below does.
    QCOMPARE(call({{u"method"_s, u"showMediaPreview"_s}, {u"arguments"_s, uR"({"type":"settings"})"_s}}),
             (QJsonObject{{u"result"_s, QJsonValue()}}));
    QVERIFY(call({{u"method"_s, u"showMediaPreview"_s}, {u"arguments"_s, 7}}).contains(u"error"_s));
    // An unknown method is answered with a null result and not with an error.
    QVERIFY(call({{u"method"_s, u"maximize"_s}}).value(u"result"_s).isNull());
    // A channel that is not a text fails the call before the method runs: the close counter is
    // still 0 two lines on.
    QVERIFY(!call({{u"channel"_s, 3}, {u"method"_s, u"close"_s}}).value(u"error"_s).toString().isEmpty());
    QCOMPARE(app.requestSerial(), 1);
    QCOMPARE(child->notifiers().closeCount(), 0);

    // Two closes from the host: one close, the counter at 2. The window is the host's then.
    QSignalSpy closes(&app, &MediaPreviewWindowApp::closedChanged);
    QCOMPARE(call({{u"channel"_s, channel}, {u"method"_s, u"close"_s}}), (QJsonObject{{u"result"_s, QJsonValue()}}));
    QCOMPARE(call({{u"channel"_s, channel}, {u"method"_s, u"close"_s}}), (QJsonObject{{u"result"_s, QJsonValue()}}));
    // The counter rises with each close call, while closedChanged fires only when the state flips:
    // two calls, one signal.
    QCOMPARE(child->notifiers().closeCount(), 2);
    QVERIFY(app.closed());
    QCOMPARE(closes.count(), 1);
    QTRY_VERIFY(!gallery());

    // A request while closed brings the gallery back, shown.
    window->hide();
    // The host's close leaves the window itself alone, so the test has hidden it by hand. That way
    // the window becoming visible again can only come from this request.
    QCOMPARE(call({{u"method"_s, u"showMediaPreview"_s}, {u"arguments"_s, windowPictures(2, 1)}}),
             (QJsonObject{{u"result"_s, QJsonValue()}}));
    QVERIFY(!app.closed());
    // Only the two accepted requests counted; the refused ones and the closes in between did not.
    QCOMPARE(app.requestSerial(), 2);
    QTRY_VERIFY(window->isVisible());
    QTRY_VERIFY(gallery());
    QCOMPARE(gallery()->count(), 2);

    // The gallery's own close hides the window and empties it.
    gallery()->handleClose();
    QTRY_VERIFY(!window->isVisible());
    QVERIFY(app.closed());
    QTRY_VERIFY(!gallery());

    // The window's close button: hidden, not closed; the program goes on.
    QCOMPARE(call({{u"method"_s, u"showMediaPreview"_s}, {u"arguments"_s, windowPictures(1, 0)}}),
             (QJsonObject{{u"result"_s, QJsonValue()}}));
    QTRY_VERIFY(window->isVisible());
    // close() returns false because the window refuses the close event and hides instead, which
    // keeps it usable for a later request.
    QVERIFY(!window->close());
    QTRY_VERIFY(!window->isVisible());
    QVERIFY(app.closed());
    QVERIFY(window);
    // With this setting on, Qt could end the program once its last window is gone from view.
    QVERIFY(!QGuiApplication::quitOnLastWindowClosed());
    m_socket.disconnectFromServer();
}

BREVANT_TEST_MAIN(TestMediaPreviewWindow)
#include "tst_media_preview_window.moc"

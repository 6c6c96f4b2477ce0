#include "core/providers/app_providers.h"
#include "features/media_preview/media_preview_window.h"
#include "features/media_preview/media_preview_window_arguments.h"
#include "log_capture.h"
#include "run_task.h"
#include "test_registry.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString kPreviewJson = uR"({"type":"mediaPreview","source":"message","initialIndex":2})"_s;
} // namespace

// The start-up check for a media-preview child window: which command lines
// make this process one, and the window it then shows.
class TestMediaPreviewWindow : public QObject
{
    Q_OBJECT

private slots:
    void commandLines_data();
    void commandLines();
    void showsThePlaceholderWindow();
};

void TestMediaPreviewWindow::commandLines_data()
{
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
    QTest::newRow("another window's arguments")
        << QStringList{program, option, uR"({"type":"settings"})"_s} << false << QString();
    QTest::newRow("empty text") << QStringList{program, option + u'='} << false << QString();
    QTest::newRow("the option without its text")
        << QStringList{program, option} << false
        << u"[WARNING] [MediaPreviewWindow] 获取当前窗口信息失败: --window-arguments without its text"_s;
    QTest::newRow("the option twice")
        << QStringList{program, option, kPreviewJson, option + u'=' + kPreviewJson} << false
        << u"[WARNING] [MediaPreviewWindow] 获取当前窗口信息失败: --window-arguments given more than once"_s;
    QTest::newRow("unreadable arguments") << QStringList{program, option, u"{\"type\":"_s} << false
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
    QList<MediaPreviewWindowArguments> launched;

    const bool answer = runTask(runMediaPreviewWindowIfNeeded(
        arguments, [&launched](const MediaPreviewWindowArguments &shown) { launched.append(shown); }));

    QCOMPARE(answer, childWindow);
    QCOMPARE(launched.size(), childWindow ? 1 : 0);
    if (childWindow) QCOMPARE(launched.constFirst().initialIndex, 2);
    if (warning.isEmpty()) {
        QCOMPARE(log.lines(), QStringList());
    } else {
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(LogCapture::afterStamp(log.lines().constFirst()).startsWith(warning), qPrintable(log.joined()));
    }
}

void TestMediaPreviewWindow::showsThePlaceholderWindow()
{
    QVERIFY(QGuiApplication::topLevelWindows().isEmpty());

    QVERIFY(runTask(
        runMediaPreviewWindowIfNeeded({u"brevant"_s, QString::fromLatin1(kWindowArgumentsOption), kPreviewJson})));

    // One window, the placeholder: no root view beside it.
    QCOMPARE(QGuiApplication::topLevelWindows().size(), 1);
    auto *window = qobject_cast<QQuickWindow *>(QGuiApplication::topLevelWindows().constFirst());
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->title(), u"媒体预览"_s);
    QCOMPARE(window->color(), QColor(u"#F5F7FA"_s));
    auto *title = window->findChild<QQuickItem *>(u"mediaPreviewTitle"_s);
    QVERIFY(title);
    QCOMPARE(title->property("text").toString(), u"媒体预览"_s);
    QVERIFY(title->isVisible());
    const QPointF offCentre =
        title->mapToScene(title->boundingRect().center()) - window->contentItem()->boundingRect().center();
    QVERIFY2(qAbs(offCentre.x()) <= 1 && qAbs(offCentre.y()) <= 1, "the title is centred");
    QQmlEngine *engine = qmlEngine(window);
    QVERIFY(engine);
    // Its engine offers no app-wide providers.
    QCOMPARE(AppProviders::forEngine(engine), nullptr);

    delete engine;
    QTRY_VERIFY(QGuiApplication::topLevelWindows().isEmpty());
}

BREVANT_TEST_MAIN(TestMediaPreviewWindow)
#include "tst_media_preview_window.moc"

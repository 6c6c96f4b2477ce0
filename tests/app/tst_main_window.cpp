#include "core/navigation/custom_navigator.h"
#include "core/routes/app_routes.h"
#include "test_registry.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

// The root view loads from the compiled-in QML module, shows a real window
// and mounts the root navigator on the splash route.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void opensAWindow();
};

void TestMainWindow::opensAWindow()
{
    QQmlApplicationEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    engine.load(QUrl(u"qrc:/Brevant/app/Main.qml"_s));
    QCOMPARE(engine.rootObjects().size(), 1);

    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->title(), u"Brevant"_s);
    QVERIFY(window->width() >= window->minimumWidth());
    QCOMPARE(CustomNavigator::rootTopRouteName(), AppRoutes::splash());
    QVERIFY(CustomNavigator::isCallOverlayMounted());
}

BREVANT_TEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"

#include "qml_scene.h"
#include "test_registry.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// A page with a field, a button, a label and a list, under the root view's
// state object as the window holds it.
constexpr auto kTapScene = R"(
import QtQuick
import QtQuick.Controls
import Brevant

Window {
    id: window
    width: 400; height: 400
    visible: true

    AppRoot { window: window }

    Rectangle { anchors.fill: parent; color: "white" }
    TextField { objectName: "field"; x: 10; y: 10; width: 200; height: 40 }
    // Takes part in tabbing but not the focus on a click: the tap is its own all the same.
    Button { objectName: "button"; x: 10; y: 60; width: 120; height: 40; text: "Send"; focusPolicy: Qt.TabFocus }
    Label { objectName: "label"; x: 10; y: 110; text: "A label" }
    ListView { objectName: "list"; x: 200; y: 200; width: 180; height: 180; model: 0 }
}
)";
} // namespace

// A tap where no control takes it ends text input; a tap on a control, a
// tap inside the field and a drag leave the field focused.
class TestTapUnfocusFilter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void tapsThatEndTextInput_data();
    void tapsThatEndTextInput();
    void aDragOverEmptySpaceKeepsTheFocus();

private:
    QQuickItem *item(const char *name) const
    {
        return m_scene.window()->findChild<QQuickItem *>(QString::fromLatin1(name));
    }

    QmlScene m_scene;
};

void TestTapUnfocusFilter::init()
{
    QVERIFY2(m_scene.load(QString::fromLatin1(kTapScene)), qPrintable(m_scene.errorString()));
    item("field")->forceActiveFocus();
    QVERIFY(item("field")->hasActiveFocus());
}

void TestTapUnfocusFilter::tapsThatEndTextInput_data()
{
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<bool>("keepsFocus");

    QTest::newRow("empty page") << QPoint(300, 50) << false;
    QTest::newRow("a label") << QPoint(20, 118) << false;
    QTest::newRow("an empty list") << QPoint(250, 250) << false;
    QTest::newRow("the field itself") << QPoint(50, 30) << true;
    QTest::newRow("a button takes the tap") << QPoint(50, 80) << true;
}

void TestTapUnfocusFilter::tapsThatEndTextInput()
{
    QFETCH(QPoint, position);
    QFETCH(bool, keepsFocus);
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, {}, position);
    QCoreApplication::processEvents(); // the focus moves one turn after the release
    QCOMPARE(item("field")->hasActiveFocus(), keepsFocus);
}

void TestTapUnfocusFilter::aDragOverEmptySpaceKeepsTheFocus()
{
    QQuickWindow *window = m_scene.window();
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(300, 50));
    QTest::mouseMove(window, QPoint(300, 150));
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(300, 150));
    QCoreApplication::processEvents();
    QVERIFY(item("field")->hasActiveFocus());
}

BREVANT_TEST_MAIN(TestTapUnfocusFilter)
#include "tst_tap_unfocus_filter.moc"

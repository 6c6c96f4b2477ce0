#include "features/chat/message_visibility_tracker.h"
#include "features/chat/reversed_list_scroll.h"
#include "qml_scene.h"
#include "test_registry.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// 40 rows of 50 px in a 200 px list, bottom-up like the chat screen's. The
// row kinds take turns between three delegates: two that declare the row as
// a property at different places among their own, and one that declares no
// role and so reads it from its context.
constexpr auto kTrackedListScene = R"(
import QtQuick
import Qt.labs.qmlmodels
Window {
    width: 200; height: 200; visible: true
    property alias list: list
    ListView {
        id: list
        anchors.fill: parent
        verticalLayoutDirection: ListView.BottomToTop
        cacheBuffer: 200
        reuseItems: true
        model: ListModel {
            Component.onCompleted: {
                for (let row = 0; row < 40; ++row)
                    append({ kind: ["a", "b", "c"][row % 3] })
            }
        }
        delegate: DelegateChooser {
            role: "kind"
            DelegateChoice {
                roleValue: "a"
                Rectangle {
                    required property int index
                    required property string kind
                    width: 200; height: 50
                }
            }
            DelegateChoice {
                roleValue: "b"
                Item {
                    required property string kind
                    property int before: 7
                    property string other: "x"
                    required property int index
                    width: 200; height: 50
                }
            }
            DelegateChoice {
                roleValue: "c"
                Item { width: 200; height: 50 }
            }
        }
    }
}
)"_L1;
} // namespace

// Which rows the tracker finds drawn in a list view whose delegates are of
// several kinds, as the chat screen's are, while it scrolls.
class TestMessageVisibilityTracker : public QObject
{
    Q_OBJECT

private slots:
    void visibleRows_data();
    void visibleRows();
};

void TestMessageVisibilityTracker::visibleRows_data()
{
    QTest::addColumn<QList<qreal>>("offsets");
    QTest::addColumn<QList<int>>("expected");

    // Distances from the newest end, each step read by the same tracker.
    QTest::newRow("at the newest end: rows 0-3") << QList<qreal>{0} << QList<int>{0, 1, 2, 3};
    QTest::newRow("half a row up: rows 0-4 partly") << QList<qreal>{25} << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("scrolled through reused rows of every kind")
        << QList<qreal>{0, 500, 1000, 800} << QList<int>{16, 17, 18, 19};
    QTest::newRow("the oldest end") << QList<qreal>{1800} << QList<int>{36, 37, 38, 39};
}

void TestMessageVisibilityTracker::visibleRows()
{
    QFETCH(QList<qreal>, offsets);
    QFETCH(QList<int>, expected);

    QmlScene scene;
    QVERIFY2(scene.load(kTrackedListScene), qPrintable(scene.errorString()));
    auto *list = scene.window()->property("list").value<QQuickItem *>();
    QVERIFY(list);
    QTRY_COMPARE(list->property("count").toInt(), 40);
    MessageVisibilityTracker tracker;
    QList<int> rows;
    for (const qreal offset : offsets) {
        ReversedListScroll::jumpTo(list, offset);
        QVERIFY(QmlScene::waitForFrame(scene.window()));
        rows = tracker.visibleRows(list);
    }
    QCOMPARE(rows, expected);
}

BREVANT_TEST_MAIN(TestMessageVisibilityTracker)
#include "tst_message_visibility_tracker.moc"

#include "qml_scene.h"
#include "scroll_frames.h"
#include "test_registry.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

// What scrolling a list costs on this machine's renderer before any of our
// delegates: a bare ListView in the window the list benchmarks use
// (480 x 760), rows of plain Rectangles and Texts (no Controls, no
// Layouts), scrolled end to end 120 px a frame and timed the same way
// (from the move to the frame on screen). Beside it the same rows with three
// line icons added, drawn by a bare Canvas and by the kit's AppIcon (a Canvas
// too, each with a texture of its own), and by the drive's CloudFileIcon (one
// picture per path and colour, shared): what a delegate's icons cost per row.
// The platform's wait before each frame is taken out as in the other scroll
// benchmarks (see scroll_frames.h); QT_QPA_UPDATE_IDLE_TIME=5 puts it back.
// Each line splits the frames where the render thread says their time goes
// (scroll_frames.h: to the sync, sync, render and swap, heard). The rows'
// texts are drawn as Qt Quick draws them by default (distance fields) and,
// in a row of their own, from the font's glyph pictures (NativeRendering),
// which the software rasteriser fills faster.
// Run under X with the renderer's knobs to compare, e.g.
//   LP_NUM_THREADS=1 QSG_RENDER_LOOP=basic tests_benchmarks bench_list_scroll_floor
//   QT_QUICK_BACKEND=software tests_benchmarks bench_list_scroll_floor
//   QT_QPA_UPDATE_IDLE_TIME=5 tests_benchmarks bench_list_scroll_floor
// 10 000 rows with BREVANT_BENCH_FULL=1; under ctest 100 (ten screens, so
// the list still recycles its rows end to end). Read its lines.
class BenchListScrollFloor : public QObject
{
    Q_OBJECT

public:
    static void initMain() { ScrollFrames::useDrawingOnlyFrames(); }

private slots:
    void scrollEndToEnd_data();
    void scrollEndToEnd();

private:
    static constexpr qreal kFloorScrollStep = 120;
    // %1: what each row adds after its two lines of text.
    static constexpr auto kFloorScene = R"(
import QtQuick
import Brevant
Window {
    width: 480; height: 760; visible: true
    property alias list: list
    ListView {
        id: list
        anchors.fill: parent
        model: %2
        delegate: Rectangle {
            required property int index
            width: ListView.view.width
            height: 72
            color: index % 2 ? "#FFFFFF" : "#F7F8FA"
            Rectangle { x: 12; y: 12; width: 48; height: 48; radius: 10; color: "#1F2196F3" }
            Text {
                x: 72; y: 14; width: parent.width - 84
                text: "已删除 " + index + ".txt"
                renderType: %3
                elide: Text.ElideRight
                font.pixelSize: 15
            }
            Text {
                x: 72; y: 40
                text: "删除于 " + (index % 59) + "分钟前 · " + (index * 97) + " B"
                color: "#909399"
                renderType: %3
                font.pixelSize: 12
            }
            %1
        }
    }
}
)";
};

void BenchListScrollFloor::scrollEndToEnd_data()
{
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QString>("textRenderType");
    QTest::newRow("rectangles and texts") << QString() << u"Text.QtRendering"_s;
    // The same texts drawn from the font's own glyph pictures instead of distance fields.
    QTest::newRow("rectangles and native texts") << QString() << u"Text.NativeRendering"_s;
    // Three 24 px icons a row, as the recycle bin's card has.
    QTest::newRow("three Canvas icons a row") << uR"(
            Repeater {
                model: 3
                Canvas {
                    required property int index
                    x: 330 + index * 44; y: 24; width: 24; height: 24
                    onPaint: {
                        const ctx = getContext("2d");
                        ctx.reset();
                        ctx.scale(width / 24, height / 24);
                        ctx.strokeStyle = "#F44336";
                        ctx.lineWidth = 2;
                        ctx.path = "M3 6h18M8 6V4h8v2M19 6l-1 14H6L5 6";
                        ctx.stroke();
                    }
                }
            })"_s << u"Text.QtRendering"_s;
    QTest::newRow("three kit AppIcons a row") << uR"(
            Repeater {
                model: 3
                AppIcon {
                    required property int index
                    x: 330 + index * 44; y: 24
                    icon: "M3 6h18M8 6V4h8v2M19 6l-1 14H6L5 6"
                    color: "#F44336"
                }
            })"_s << u"Text.QtRendering"_s;
    // The drive's icons, drawn once per path and colour and shared by the rows.
    QTest::newRow("three shared drive icons a row") << uR"(
            Repeater {
                model: 3
                CloudFileIcon {
                    required property int index
                    x: 330 + index * 44; y: 24
                    icon: "M3 6h18M8 6V4h8v2M19 6l-1 14H6L5 6"
                    color: "#F44336"
                }
            })"_s << u"Text.QtRendering"_s;
}

void BenchListScrollFloor::scrollEndToEnd()
{
    QFETCH(QString, extra);
    QFETCH(QString, textRenderType);
    const int count = qEnvironmentVariableIntValue("BREVANT_BENCH_FULL") != 0 ? 10'000 : 100;
    QQmlApplicationEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    QQuickWindow *const window = QmlScene::loadAsRootView(
        engine, QString::fromUtf8(kFloorScene).arg(extra).arg(count).arg(textRenderType).toUtf8(),
        QUrl(u"file:///bench/list_scroll_floor.qml"_s));
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto *list = window->property("list").value<QQuickItem *>();
    const auto nextFrame = [window] {
        // The swap is heard on this thread: a spy would be appended to from the render thread.
        return QmlScene::waitForFrame(window, 5000);
    };
    QVERIFY(nextFrame());

    ScrollFrames frames;
    frames.watchPhases(window);
    const qreal top = list->property("originY").toReal();
    const qreal end = list->property("contentHeight").toReal() - list->height();
    for (qreal offset = kFloorScrollStep; offset < end + kFloorScrollStep; offset += kFloorScrollStep)
        QVERIFY(frames.step([&] { list->setProperty("contentY", top + std::min(offset, end)); }, nextFrame));
    qInfo("bench_list_scroll_floor: %s, %d rows of 72 px, %.0f px a frame: %s (QSG_RENDER_LOOP=%s, "
          "QT_QUICK_BACKEND=%s, LP_NUM_THREADS=%s, graphics API %d)",
          QTest::currentDataTag(), count, kFloorScrollStep, frames.summary().constData(),
          qgetenv("QSG_RENDER_LOOP").constData(), qgetenv("QT_QUICK_BACKEND").constData(),
          qgetenv("LP_NUM_THREADS").constData(), int(window->rendererInterface()->graphicsApi()));
}

BREVANT_TEST_MAIN(BenchListScrollFloor)
#include "bench_list_scroll_floor.moc"

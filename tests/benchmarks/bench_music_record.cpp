#include "qml_scene.h"
#include "quick_item_lookup.h"
#include "test_registry.h"

#include <algorithm>
#include <ctime>

#include <QDebug>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// The gallery's music view drawing its record for a new size, as when the
// gallery opens or its window is resized: the GUI thread's CPU and the wall
// time from the size change to the frame showing the record painted at it.
// Read the "bench_music_record:" lines (min / median / max of the runs).
class BenchMusicRecord : public QObject
{
    Q_OBJECT

private slots:
    void paintedForANewSize_data();
    void paintedForANewSize();

private:
    static double musicRecordThreadCpuMs();
};

double BenchMusicRecord::musicRecordThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void BenchMusicRecord::paintedForANewSize_data()
{
    QTest::addColumn<int>("recordSize");
    // The view is 64 wider and 150 taller than its record.
    QTest::newRow("record 220") << 220;
    QTest::newRow("record 110") << 110;
}

void BenchMusicRecord::paintedForANewSize()
{
    QFETCH(int, recordSize);
    QmlScene scene;
    QVERIFY2(scene.load(u"import QtQuick\nimport Brevant\nWindow { width: 400; height: 420; visible: true; color: \"black\"\n"
                        u"MusicPreviewWidget { objectName: \"view\"; width: 100; height: 300; fileName: \"夜曲.mp3\"; "
                        u"duration: 215000 } }"_s),
             qPrintable(scene.errorString()));
    QQuickItem *view = itemNamed(scene.window()->contentItem(), u"view"_s);
    QVERIFY(view);
    QQuickItem *record = itemNamed(view, u"musicRecord"_s);
    QVERIFY(record && !record->childItems().isEmpty());
    QObject *canvas = record->childItems().constFirst();
    QVERIFY(QmlScene::waitForFrame(scene.window()));

    const int runs = 5;
    QList<double> cpu;
    QList<double> wall;
    for (int run = 0; run < runs; ++run) {
        // Away to another size and back, so that each run paints its size anew.
        const int size = run % 2 == 0 ? recordSize : recordSize - 2;
        QSignalSpy painted(canvas, SIGNAL(painted()));
        const double cpuBefore = musicRecordThreadCpuMs();
        QElapsedTimer clock;
        clock.start();
        view->setSize(QSizeF(size + 64, size + 150));
        QTRY_VERIFY_WITH_TIMEOUT(painted.count() > 0, 60000);
        QVERIFY(QmlScene::waitForFrame(scene.window()));
        wall.append(double(clock.nsecsElapsed()) / 1e6);
        cpu.append(musicRecordThreadCpuMs() - cpuBefore);
        QCOMPARE(record->width(), double(size));
    }
    std::sort(cpu.begin(), cpu.end());
    std::sort(wall.begin(), wall.end());
    qInfo().noquote() << u"bench_music_record: %1: GUI thread CPU %2 / %3 / %4 ms, size change to frame %5 / %6 / %7 ms"_s
                             .arg(QString::fromUtf8(QTest::currentDataTag()))
                             .arg(cpu.first(), 0, 'f', 1)
                             .arg(cpu[runs / 2], 0, 'f', 1)
                             .arg(cpu.last(), 0, 'f', 1)
                             .arg(wall.first(), 0, 'f', 1)
                             .arg(wall[runs / 2], 0, 'f', 1)
                             .arg(wall.last(), 0, 'f', 1);
}

BREVANT_TEST_MAIN(BenchMusicRecord)
#include "bench_music_record.moc"

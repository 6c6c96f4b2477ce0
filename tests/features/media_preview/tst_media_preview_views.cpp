/*
 * Loads the gallery's views one at a time into a small QML window and checks them through
 * properties, mouse events, accessibility calls and grabbed pixels. Each test builds its scene
 * with loadView and then finds the parts by object name. The tests that need a picture also create
 * a player, hand it to the view as its controller and open the clip that initTestCase wrote. The
 * views' requests are read from signal spies, and the test itself sets isPlaying where an owner
 * would. A few tests also save screenshots, which are not compared with anything.
 */
#include "pixel_checks.h"
#include "platform/mpv_player.h"
#include "platform/mpv_video_item.h"
#include "qml_scene.h"
#include "quick_item_lookup.h"
#include "run_task.h"
#include "sound_files.h"
#include "test_registry.h"
#include "video_files.h"

#include <QAccessible>
#include <QColor>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Screenshots of the views, looked at by people: in the temporary folder.
QString mediaShotPath(const QString &name)
{
    // mkpath succeeds when the folder is already there, so repeated calls are fine. The folder has
    // to exist before the path is used, because QImage::save does not create it and the callers
    // verify the save.
    const QString shots = QDir::temp().filePath(u"brevant-media-preview-screens"_s);
    QDir().mkpath(shots);
    return QDir(shots).filePath(name);
}

// An item without an accessible interface gives a null string, so a comparison with an expected
// name fails with a readable message instead of crashing on a null pointer.
QString accessibleName(QQuickItem *item)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
    return face ? face->text(QAccessible::Name) : QString();
}

// Mapping through the scene takes in the position, scale and rotation of the item and its parents.
// The result is rounded to whole pixels because the QTest mouse functions take a QPoint.
QPoint centreInWindow(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}
} // namespace

// The gallery's video, music and file views in test scenes (the gallery page
// does not host them yet): what they draw, what their controls ask for, and
// what assistive technology reads.
class TestMediaPreviewViews : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void videoControlsAndTheThumbLabel();
    void hideControlsDrawsNoBarAndTapsStillToggle();
    void coverStaysUntilThePictureComes();
    void recordTurnsAndKeepsItsAngleOnPause();
    void recordShadowFadesOutsideItsEdge();
    void fileCard_data();
    void fileCard();

private:
    QQuickItem *loadView(const QString &qml);

    // Lives as long as the test object and deletes its content at the end, so the clip outlasts
    // the scenes and players of the single tests.
    QTemporaryDir m_dir;
    QString m_pattern;
    QmlScene m_scene;
    // Owned here, while the view gets only the raw pointer. Members are destroyed in reverse
    // order, which would end the player before the scene, so cleanup resets both in the order
    // needed.
    std::unique_ptr<MpvPlayer> m_player;
};

void TestMediaPreviewViews::initTestCase()
{
    m_pattern = m_dir.filePath(u"bars.webm"_s);
    // Runs once before the tests. If the clip can't be written, QtTest runs none of the test
    // functions.
    QVERIFY(VideoFiles::writeWebm(m_pattern, QSize(320, 240), false, 50));
}

void TestMediaPreviewViews::cleanup()
{
    // The scene goes first because its video item still refers to the player. QtTest calls this
    // after each test function and data row, also after a failed check, so no scene or player is
    // carried over.
    m_scene.reset();
    m_player.reset();
}

// The text passed in is QML source for a child of a 480 by 400 window, and fixed points such as
// (240, 100) rely on that size. The root must be named "view". A scene that doesn't load gives
// null after its errors are logged, so callers verify the result before using it.
QQuickItem *TestMediaPreviewViews::loadView(const QString &qml)
{
    const QString scene = u"import QtQuick\nimport Brevant\nWindow { width: 480; height: 400; visible: true; "
                          u"color: \"#000000\"\n"_s +
                          qml + u"\n}"_s;
    if (!m_scene.load(scene)) {
        qWarning() << m_scene.errorString();
        return nullptr;
    }
    return itemNamed(m_scene.window()->contentItem(), u"view"_s);
}

void TestMediaPreviewViews::videoControlsAndTheThumbLabel()
{
    MpvPlayerOptions options = SoundFiles::silentPlayer();
    options.video = true;
    m_player = std::make_unique<MpvPlayer>(options);
    // The times are in milliseconds and come from these properties, not from the clip: 65000 reads
    // as "01:05" and 5000 as "00:05".
    QQuickItem *view = loadView(u"VideoPreviewWidget { objectName: \"view\"; anchors.fill: parent; "
                                u"duration: 65000; position: 5000; isPlaying: false }"_s);
    QVERIFY(view);
    view->setProperty("controller", QVariant::fromValue(m_player.get()));
    auto *video = qobject_cast<MpvVideoItem *>(itemNamed(view, u"videoOutput"_s));
    QVERIFY(video);
    QCOMPARE(video->player(), m_player.get());
    QTRY_VERIFY(video->isReady());
    runTask(m_player->open(MpvPlayer::mediaUrl(m_pattern), false));
    // The clip is opened only after the video item reports ready. Decoding and drawing then run on
    // their own, so this waits up to ten seconds instead of the usual five.
    QTRY_VERIFY_WITH_TIMEOUT(video->framesRendered() > 0, 10'000);

    QQuickItem *controls = itemNamed(view, u"mediaControls"_s);
    QQuickItem *slider = itemNamed(view, u"mediaSlider"_s);
    QQuickItem *play = itemNamed(view, u"playButton"_s);
    QVERIFY(controls && slider && play);
    QVERIFY(controls->isVisible());
    QCOMPARE(itemNamed(view, u"positionText"_s)->property("text").toString(), u"00:05"_s);
    QCOMPARE(itemNamed(view, u"durationText"_s)->property("text").toString(), u"01:05"_s);
    // The bar is 56 higher than its slider, so a slider 20 high would make it 76. Using the
    // slider's real height keeps the check free of the control style.
    QCOMPARE(controls->height(), 6 + slider->height() + 44 + 6);
    QCOMPARE(slider->property("value").toDouble(), 5000.0);
    QCOMPARE(accessibleName(slider), u"播放进度"_s);
    QCOMPARE(accessibleName(play), u"播放"_s);
    QQuickItem *label = itemNamed(view, u"thumbLabel"_s);
    QVERIFY(label);
    QVERIFY(!label->isVisible());

    // Pressing the thumb shows the time it points at above it.
    QSignalSpy seeks(view, SIGNAL(seek(double)));
    // Signals declared in QML have no C++ member to point at, so the spies find them by their
    // text. A misspelt signature would leave the count at 0.
    QSignalSpy toggles(view, SIGNAL(togglePlay()));
    auto *handle = slider->property("handle").value<QQuickItem *>();
    QVERIFY(handle);
    // Press and release use this same point, so the slider's value is not dragged and the label
    // still reads "00:05".
    const QPoint thumb = centreInWindow(handle);
    QTest::mousePress(m_scene.window(), Qt::LeftButton, {}, thumb);
    QTRY_VERIFY(label->isVisible());
    QCOMPARE(label->childItems().constFirst()->property("text").toString(), u"00:05"_s);
    // Scene coordinates grow downwards, so the label's lower edge must have a smaller y than the
    // middle of the thumb.
    QVERIFY(label->mapToScene(QPointF(0, label->height())).y() < thumb.y());
    QTest::qWait(200);
    QVERIFY(m_scene.window()->grabWindow().save(mediaShotPath(u"video-controls-thumb-label.png"_s)));

    // Released while paused: seek there, then play.
    QTest::mouseRelease(m_scene.window(), Qt::LeftButton, {}, thumb);
    QTRY_COMPARE(seeks.count(), 1);
    // Compared without waiting, so togglePlay must have been emitted by the time the seek is seen.
    QCOMPARE(toggles.count(), 1);
    QTRY_VERIFY(!label->isVisible());

    // The round button plays and pauses, by pointer and by assistive technology.
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, {}, centreInWindow(play));
    // The counts add up over the test: 1 from releasing the thumb, 2 after the click, 3 after the
    // accessible press action.
    QCOMPARE(toggles.count(), 2);
    QAccessible::queryAccessibleInterface(play)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(toggles.count(), 3);
    // The test plays the owner's part here, and the button's accessible name follows isPlaying
    // from 播放 to 暂停.
    view->setProperty("isPlaying", true);
    QTRY_COMPARE(accessibleName(play), u"暂停"_s);
}

void TestMediaPreviewViews::hideControlsDrawsNoBarAndTapsStillToggle()
{
    QQuickItem *view = loadView(u"VideoPreviewWidget { objectName: \"view\"; anchors.fill: parent; "
                                u"duration: 10000; hideControls: true }"_s);
    QVERIFY(view);
    QSignalSpy told(view, SIGNAL(controlsVisibilityChanged(bool)));
    QQuickItem *controls = itemNamed(view, u"mediaControls"_s);
    QVERIFY(controls);
    QVERIFY(!controls->isVisible());
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, {}, QPoint(240, 100));
    QTRY_COMPARE(told.count(), 1);
    // The view reports a change from shown to hidden although no bar was drawn before, so its
    // toggling state runs on independently of hideControls.
    QCOMPARE(told.at(0).at(0).toBool(), false);
    QVERIFY(!controls->isVisible());
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, {}, QPoint(240, 100));
    QTRY_COMPARE(told.count(), 2);
    QVERIFY(!controls->isVisible());
}

void TestMediaPreviewViews::coverStaysUntilThePictureComes()
{
    MpvPlayerOptions options = SoundFiles::silentPlayer();
    options.video = true;
    m_player = std::make_unique<MpvPlayer>(options);
    // The cover is a file the view loads; what matters is that it lies over the video.
    QQuickItem *view = loadView(u"VideoPreviewWidget { objectName: \"view\"; anchors.fill: parent; "
                                u"thumbnail: \"https://127.0.0.1:9/cover.jpg\" }"_s);
    QVERIFY(view);
    QQuickItem *cover = itemNamed(view, u"videoCover"_s);
    QVERIFY(cover);
    // No picture has to arrive from the thumbnail's address, since only the cover item's
    // visibility and name are checked.
    QVERIFY(cover->isVisible());
    QCOMPARE(accessibleName(cover), u"视频封面"_s);
    // The player comes after the view here; the gallery gives both at once.
    view->setProperty("controller", QVariant::fromValue(m_player.get()));
    auto *video = qobject_cast<MpvVideoItem *>(itemNamed(view, u"videoOutput"_s));
    QTRY_VERIFY(video->isReady());
    // A ready video item has no picture yet because nothing is open, so readiness alone must not
    // take the cover away.
    QVERIFY(cover->isVisible());
    // Loaded paused: the first picture ends the cover.
    runTask(m_player->open(MpvPlayer::mediaUrl(m_pattern), false));
    QTRY_VERIFY(!cover->isVisible());
}

void TestMediaPreviewViews::recordTurnsAndKeepsItsAngleOnPause()
{
    QQuickItem *view = loadView(u"MusicPreviewWidget { objectName: \"view\"; width: 300; height: 400; "
                                u"fileName: \"夜曲.mp3\"; duration: 215000; position: 42000 }"_s);
    QVERIFY(view);
    QQuickItem *record = itemNamed(view, u"musicRecord"_s);
    // The icon's rotation counts relative to the record. At 0 it turns along, and with the record
    // stopped at 30 it needs -30 to stand upright.
    QQuickItem *icon = itemNamed(view, u"recordIcon"_s);
    QVERIFY(record && icon);
    // This is the diameter, which matches the edge at 110 from the centre in the shadow test.
    QCOMPARE(record->width(), 220.0);
    QCOMPARE(itemNamed(view, u"musicFileName"_s)->property("text").toString(), u"夜曲.mp3"_s);
    QCOMPARE(accessibleName(record), u"播放"_s);
    QCOMPARE(record->rotation(), 0.0);

    view->setProperty("isPlaying", true);
    QTRY_VERIFY(record->rotation() > 20);
    QCOMPARE(icon->rotation(), 0.0); // the note turns with the record
    view->setProperty("isPlaying", false);
    QTest::qWait(50);
    // Read after a short wait, so that the animation has stopped. The next 200 ms would then show
    // any further turning.
    const double stopped = record->rotation();
    QTest::qWait(200);
    QCOMPARE(record->rotation(), stopped);
    // Paused, the play arrow stands upright.
    QCOMPARE(icon->rotation(), -stopped);
    QVERIFY(m_scene.window()->grabWindow().save(mediaShotPath(u"music-record.png"_s)));

    view->setProperty("isPlaying", true);
    // Stopped at 22, for example, the record has to pass 27 after it resumes.
    QTRY_VERIFY(record->rotation() > stopped + 5);
    QVERIFY(record->rotation() < 360);

    // A tap on the record plays or pauses; beside it, the controls toggle.
    QSignalSpy toggles(view, SIGNAL(togglePlay()));
    QSignalSpy told(view, SIGNAL(controlsVisibilityChanged(bool)));
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, {}, centreInWindow(record));
    QCOMPARE(toggles.count(), 1);
    // A record 220 wide centred in a view 300 wide leaves 40 on either side, so x = 20 misses it.
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(told.count(), 1);
    QVERIFY(!itemNamed(view, u"mediaControls"_s)->isVisible());
}

void TestMediaPreviewViews::fileCard_data()
{
    // This column is pasted into the scene as QML source, not as a string, so "undefined" leaves
    // fileSize without a value while "0" is a real size that gets its own line.
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::newRow("no size: no line") << u"undefined"_s << QString() << u"季度报告.pdf"_s;
    QTest::newRow("0 bytes") << u"0"_s << u"0 B"_s << u"季度报告.pdf，0 B"_s;
    // 1073741824 is 1024 to the power of three, so units step by 1024 and the result is "1.0 GB".
    // The accessible name joins file name and size with a full-width comma.
    QTest::newRow("1 GiB") << u"1073741824"_s << u"1.0 GB"_s << u"季度报告.pdf，1.0 GB"_s;
}

void TestMediaPreviewViews::fileCard()
{
    QFETCH(QString, size);
    QFETCH(QString, text);
    QFETCH(QString, name);
    QQuickItem *view = loadView(u"FilePreviewWidget { objectName: \"view\"; anchors.fill: parent; "
                                u"fileName: \"季度报告.pdf\"; fileSize: "_s +
                                size + u" }"_s);
    QVERIFY(view);
    QQuickItem *card = itemNamed(view, u"fileCard"_s);
    QQuickItem *sizeLine = itemNamed(view, u"fileSize"_s);
    QVERIFY(card && sizeLine);
    QCOMPARE(sizeLine->isVisible(), !text.isEmpty());
    QCOMPARE(sizeLine->property("text").toString(), text);
    QCOMPARE(accessibleName(card), name);
    // The file icon is painted a frame or two after the card.
    const QRect iconArea = card->mapRectToScene(QRectF(24, 24, card->width() - 48, 80)).toRect();
    // Each retry evaluates the whole expression and so grabs a new frame. The area starts 24
    // inside the card and is 80 high; a card 200 wide gives a strip 152 wide.
    QTRY_VERIFY(shows(m_scene.window()->grabWindow(), iconArea, Qt::white));
    // One row saves the picture, as the rows would otherwise overwrite the same file.
    if (text == u"1.0 GB"_s) QVERIFY(m_scene.window()->grabWindow().save(mediaShotPath(u"file-card.png"_s)));

    QSignalSpy taps(view, SIGNAL(tap()));
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, {}, centreInWindow(card));
    QTRY_COMPARE(taps.count(), 1);
    QAccessible::queryAccessibleInterface(card)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(taps.count(), 2);
}

BREVANT_TEST_MAIN(TestMediaPreviewViews)
// The record on white: its edge at 110 pixels from the centre, then the
// shadows fading out, darker below (the black one falls 8 pixels down) and
// gone 46 pixels out.
void TestMediaPreviewViews::recordShadowFadesOutsideItsEdge()
{
    QQuickItem *view = loadView(u"Rectangle { objectName: \"view\"; anchors.fill: parent; color: \"white\"\n"
                                u"Item { x: 130; y: 90; width: 220; height: 220\n"
                                u"VinylRecord { objectName: \"vinyl\"; recordScale: 1; musicState: MusicPreviewState {} } } }"_s);
    QVERIFY(view);
    QQuickItem *vinyl = itemNamed(view, u"vinyl"_s);
    QVERIFY(vinyl);
    QTRY_VERIFY(vinyl->property("available").toBool());
    // Painted once more, so that the frame grabbed below shows a finished painting.
    QSignalSpy painted(vinyl, SIGNAL(painted()));
    QVERIFY(QMetaObject::invokeMethod(vinyl, "requestPaint"));
    // The spy was set up before the request, so the signal can't be missed. Painting ends before
    // the window shows the result, hence the further wait for a frame.
    QVERIFY(painted.wait());
    QVERIFY(QmlScene::waitForFrame(m_scene.window()));
    const QImage shot = m_scene.window()->grabWindow();
    QVERIFY(shot.save(mediaShotPath(u"music-record-on-white.png"_s)));

    // The item starts at (130, 90) and is 220 wide and high, so its middle is 130 + 110 = 240
    // across and 90 + 110 = 200 down. Distances count image pixels, which match scene units at a
    // device pixel ratio of 1.
    const QPoint centre(240, 200);
    const auto below = [&](int distance) { return qGray(shot.pixel(centre.x(), centre.y() + distance)); };
    const auto above = [&](int distance) { return qGray(shot.pixel(centre.x(), centre.y() - distance)); };
    // The body's rim, just inside the edge, is near black.
    QVERIFY2(below(108) < 40, qPrintable(QString::number(below(108))));
    // Outside the edge the shadow is neither the body's black nor the page's
    // white, and lightens outwards.
    QVERIFY2(below(113) > 30 && below(113) < 200, qPrintable(QString::number(below(113))));
    // Each sample may equal the one before but not be darker: 60, 60, 90 passes, while 90, 89
    // fails.
    int previous = below(113);
    for (int distance : {118, 126, 134, 142, 150}) {
        QVERIFY2(below(distance) >= previous, qPrintable(u"%1: %2 after %3"_s.arg(distance).arg(below(distance)).arg(previous)));
        previous = below(distance);
    }
    // With the shadow shifted down by 8, the point 116 below lies 108 from the shadow's centre and
    // the one above lies 124 from it. A difference of more than 20 grey levels is required.
    QVERIFY2(below(116) + 20 < above(116), qPrintable(u"%1 below, %2 above"_s.arg(below(116)).arg(above(116))));
    // The shadow ends at 110 + 46 = 156, so 158 is just beyond it. The limit of 250 instead of 255
    // leaves room for rounding.
    QVERIFY2(below(158) >= 250 && above(158) >= 250, qPrintable(u"%1 below, %2 above"_s.arg(below(158)).arg(above(158))));
}

#include "tst_media_preview_views.moc"

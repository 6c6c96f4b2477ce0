/*
 * Drives a MediaPreviewController directly and checks the stage, rectangles and signals it
 * reports, with no view built around it. Most tests take a started gallery from floating(), then
 * step down from full screen to the medium window to the bubble. The medium window is checked by
 * its rectangle, the bubble mainly by its centre point, around which its rectangle lies. Where one
 * stage is left can decide where the next one starts, so the order of calls in a test is part of
 * what it checks. Each _data function supplies the rows that the slot of the same name fetches.
 */
#include "core/models/message_model.h"
#include "core/services/system_pip.h"
#include "features/chat/widgets/media_preview/media_preview_controller.h"
#include "features/chat/widgets/media_preview/media_preview_stage_geometry.h"
#include "test_registry.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
using Stage = MediaPreviewController::Stage;

// Ids and urls carry the index (m0 with img/0.png, m1 with img/1.png), so no two items in one
// gallery are the same message. The type alternates with nothing: each item is a picture, which
// keeps players out of these tests.
QVariantList stagesGalleryItems(int count)
{
    QVariantList messages;
    for (int i = 0; i < count; ++i) {
        MessageModel message;
        message.objectId = u"m%1"_s.arg(i);
        message.userId = u"u-other"_s;
        message.content = {{u"type"_s, u"image"_s}, {u"url"_s, u"img/%1.png"_s.arg(i)}};
        messages.append(QVariant::fromValue(message));
    }
    return messages;
}

// The expected values in the tables are rounded to two decimals, so an exact comparison would
// fail: 1080 / 3.5 is 308.5714, written there as 308.57. The tolerance is absolute, in the same
// units as the coordinates.
bool stagesNear(qreal a, qreal b)
{
    return std::abs(a - b) < 0.01;
}
} // namespace

// The floating layer's three stages: the medium window's and the bubble's
// places, the ways between the stages, and what keys and the system's
// picture-in-picture window do to them.
class TestMediaPreviewStages : public QObject
{
    Q_OBJECT

private slots:
    void mediumHome_data();
    void mediumHome();
    void mediumDrag_data();
    void mediumDrag();
    void bubbleSnap_data();
    void bubbleSnap();
    void bubbleStaysWithinItsReach();
    void firstCollapseIsLevelWithTheMediumWindow();
    void bubbleTapOpensMediumAtHome();
    void dismissIntentStepsDown_data();
    void dismissIntentStepsDown();
    void stageChangesAskForThePagerSync();
    void theWindowHasNoStages();
    void systemPipRestoreInTheBubble_data();
    void systemPipRestoreInTheBubble();

private:
    // A floating gallery over a `width` × `height` host, started.
    static std::unique_ptr<MediaPreviewController> floating(qreal width = 1920, qreal height = 1080);
};

// Floating mode is what gives the gallery its stages; without it the stage calls have no effect,
// as theWindowHasNoStages() shows. The screen size is set before any stage is entered because the
// medium and bubble places are worked out from it.
std::unique_ptr<MediaPreviewController> TestMediaPreviewStages::floating(qreal width, qreal height)
{
    auto controller = std::make_unique<MediaPreviewController>();
    controller->setFloatingMode(true);
    controller->setMessages(stagesGalleryItems(3));
    controller->setScreen(width, height);
    controller->start();
    return controller;
}

void TestMediaPreviewStages::mediumHome_data()
{
    QTest::addColumn<QSizeF>("screen");
    QTest::addColumn<QMarginsF>("insets");
    QTest::addColumn<QRectF>("rect");

    // Height 1080 / 3.5 = 308.57, width 308.57 * 16 / 9 = 548.57, left 1920 - 12 - 548.57 =
    // 1359.43.
    QTest::newRow("1920x1080: 16:9, a 3.5th of the height, 12 from the top right")
        << QSizeF(1920, 1080) << QMarginsF() << QRectF(1359.43, 12, 548.57, 308.57);
    // The 16:9 width of 548.57 does not fit in 400, so the width becomes 400 - 24 = 376. The
    // height is still taken from the screen's height, so the window is no longer 16:9 here.
    QTest::newRow("400x1080: too narrow, 24 less than the width at left 12")
        << QSizeF(400, 1080) << QMarginsF() << QRectF(12, 12, 376, 308.57);
    // Only the top moves, 30 + 12 = 42; the size still comes from the full height of 1080, not
    // from the 1050 left under the inset.
    QTest::newRow("a top inset of 30: 12 below it")
        << QSizeF(1920, 1080) << QMarginsF(0, 30, 0, 0) << QRectF(1359.43, 42, 548.57, 308.57);
}

void TestMediaPreviewStages::mediumHome()
{
    QFETCH(QSizeF, screen);
    QFETCH(QMarginsF, insets);
    QFETCH(QRectF, rect);
    const QRectF home = MediaPreviewStageGeometry::mediumRect(screen, insets);
    QVERIFY2(stagesNear(home.left(), rect.left()) && stagesNear(home.top(), rect.top()) &&
                 stagesNear(home.width(), rect.width()) && stagesNear(home.height(), rect.height()),
             qPrintable(u"%1,%2 %3x%4"_s.arg(home.left()).arg(home.top()).arg(home.width()).arg(home.height())));
    // The controller places the window there on entering the medium stage.
    const auto controller = floating(screen.width(), screen.height());
    // The insets have to be in place before the medium stage is entered, since the rectangle is
    // compared right after that call.
    controller->setInsets(insets);
    controller->enterMediumStage();
    QCOMPARE(controller->stage(), Stage::Medium);
    QCOMPARE(controller->mediumRect(), home);
}

void TestMediaPreviewStages::mediumDrag_data()
{
    QTest::addColumn<QPointF>("delta");
    QTest::addColumn<QPointF>("topLeft");

    // Home is (1359.43, 12) in a 1920x1080 host; 8 is the closest to any edge.
    QTest::newRow("up 100: moves only 4") << QPointF(0, -100) << QPointF(1359.43, 8);
    // Each of the two steps asks for 2500, so the first one already reaches the limit and the
    // second must leave the window there.
    QTest::newRow("left 5000: stops at 8") << QPointF(-5000, 0) << QPointF(8, 12);
    // The right limit is 1920 - 8 - 548.57 = 1363.43, which is 4 beyond home because home keeps 12
    // from the edge and a drag may go to 8.
    QTest::newRow("right 100: moves only 4") << QPointF(100, 0) << QPointF(1363.43, 12);
    QTest::newRow("down 5000: 8 above the bottom") << QPointF(0, 5000) << QPointF(1359.43, 1080 - 8 - 308.57);
    // No limit is touched, so the two half steps must add up to the whole: 1359.43 - 300 = 1059.43
    // and 12 + 200 = 212.
    QTest::newRow("within: as dragged") << QPointF(-300, 200) << QPointF(1059.43, 212);
}

void TestMediaPreviewStages::mediumDrag()
{
    QFETCH(QPointF, delta);
    QFETCH(QPointF, topLeft);
    const auto controller = floating();
    controller->enterMediumStage();
    // Dragged in two steps, as the pointer moves.
    controller->dragMediumBy(delta.x() / 2, delta.y() / 2);
    controller->dragMediumBy(delta.x() / 2, delta.y() / 2);
    // Only the corner is compared; the size of the window is covered by mediumHome().
    const QRectF rect = controller->mediumRect();
    QVERIFY2(stagesNear(rect.left(), topLeft.x()) && stagesNear(rect.top(), topLeft.y()),
             qPrintable(u"%1,%2"_s.arg(rect.left()).arg(rect.top())));
}

void TestMediaPreviewStages::bubbleSnap_data()
{
    QTest::addColumn<qreal>("releaseX");
    QTest::addColumn<bool>("dockedLeft");
    QTest::addColumn<qreal>("left");

    // The middle belongs to the left side: a centre at 960 docks left and one at 961 docks right.
    // The last column is the left edge of the resting bubble, which is 32 wide, hence 1920 - 32 on
    // the right.
    QTest::newRow("960 of 1920: the exact middle docks left") << 960.0 << true << 0.0;
    QTest::newRow("961: right") << 961.0 << false << 1920.0 - 32;
    QTest::newRow("100: left") << 100.0 << true << 0.0;
}

void TestMediaPreviewStages::bubbleSnap()
{
    QFETCH(qreal, releaseX);
    QFETCH(bool, dockedLeft);
    QFETCH(qreal, left);
    const auto controller = floating();
    controller->enterMediumStage();
    controller->collapseToBubble();
    QCOMPARE(controller->stage(), Stage::Bubble);
    // The drag starts with the bubble's centre put at the pointer, wherever it was docked before:
    // 500 - 32 = 468 for both left and top.
    controller->startBubbleDrag(500, 500);
    QVERIFY(controller->bubbleDragging());
    // 64 wide under the pointer while dragged.
    QCOMPARE(controller->bubbleRect(), QRectF(468, 468, 64, 64));
    // Moves the centre to releaseX exactly, since it starts at 500; for the first row 960 - 500 =
    // 460. The height is left alone, so the top must still be 468 after the snap.
    controller->dragBubbleBy(releaseX - 500, 0);
    controller->snapBubbleToEdge();
    QVERIFY(!controller->bubbleDragging());
    QCOMPARE(controller->bubbleDockedLeft(), dockedLeft);
    // At rest 32 wide, flush with its edge, at the height it was left.
    QCOMPARE(controller->bubbleRect(), QRectF(left, 468, 32, 64));
    // The position is the centre of the bubble, so at rest it lies half of 32 from its edge: 16 on
    // the left, 1920 - 16 = 1904 on the right.
    QCOMPARE(controller->bubblePosition()->x(), dockedLeft ? 16.0 : 1904.0);
}

void TestMediaPreviewStages::bubbleStaysWithinItsReach()
{
    const auto controller = floating();
    controller->setInsets(QMarginsF(0, 20, 0, 10));
    controller->enterMediumStage();
    controller->collapseToBubble();
    // A pointer at height 0 is out of reach, so the limit already applies when the drag starts:
    // the centre may not go above the top inset plus 40.
    controller->startBubbleDrag(900, 0);
    QCOMPARE(controller->bubblePosition()->y(), 20.0 + 40);
    // The position is already at its upper limit, so moving up by 300 changes nothing.
    controller->dragBubbleBy(0, -300);
    QCOMPARE(controller->bubblePosition()->y(), 60.0);
    QCOMPARE(controller->bubbleRect().top(), 60.0 - 32);
    // Overshoots both ways at once to show that each axis is limited on its own: 1080 - 10 - 40 =
    // 1030 for the height, and half of the 64 wide bubble for x.
    controller->dragBubbleBy(-5000, 5000);
    QCOMPARE(controller->bubblePosition()->y(), 1080.0 - 10 - 40);
    // A whole dragged bubble stays inside the left edge.
    QCOMPARE(controller->bubblePosition()->x(), 32.0);
    QCOMPARE(controller->bubbleRect().left(), 0.0);
    controller->snapBubbleToEdge();
    // Docking halves the width, so the centre moves from 32 to 16 while the height stays at its
    // lower limit.
    QCOMPARE(controller->bubblePosition(), QPointF(16, 1030));
}

void TestMediaPreviewStages::firstCollapseIsLevelWithTheMediumWindow()
{
    const auto controller = floating();
    controller->enterMediumStage();
    // Moves the window away from home first, so that a bubble placed level with the home position
    // would fail the check below.
    controller->dragMediumBy(-400, 300);
    const QRectF medium = controller->mediumRect();
    controller->collapseToBubble();
    QVERIFY(!controller->bubbleDockedLeft());
    QCOMPARE(controller->bubbleRect(), QRectF(1920 - 32, medium.center().y() - 32, 32, 64));

    // Collapsing again docks right, at the height it was left at.
    controller->startBubbleDrag(100, 700);
    controller->snapBubbleToEdge();
    // The bubble has to be on the left here, otherwise docking right on the next collapse would
    // prove nothing.
    QVERIFY(controller->bubbleDockedLeft());
    controller->enterMediumStage();
    controller->collapseToBubble();
    QVERIFY(!controller->bubbleDockedLeft());
    // The height comes from the bubble's own last centre, 700, and no longer from the medium
    // window, which is back at home by now.
    QCOMPARE(controller->bubbleRect(), QRectF(1920 - 32, 700 - 32, 32, 64));
}

void TestMediaPreviewStages::bubbleTapOpensMediumAtHome()
{
    const auto controller = floating();
    controller->enterMediumStage();
    const QRectF home = controller->mediumRect();
    controller->dragMediumBy(-500, 200);
    // Makes sure the drag had an effect; otherwise the final comparison with home would pass even
    // if the dragged place were kept.
    QVERIFY(controller->mediumRect() != home);
    controller->collapseToBubble();
    controller->enterMediumStage();
    QCOMPARE(controller->stage(), Stage::Medium);
    QCOMPARE(controller->mediumRect(), home);
}

void TestMediaPreviewStages::dismissIntentStepsDown_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Escape") << int(Qt::Key_Escape);
    QTest::newRow("space") << int(Qt::Key_Space);
    QTest::newRow("down") << int(Qt::Key_Down);
}

// Takes one key through the whole way down: full screen to medium, medium to bubble, and then no
// further by key.
void TestMediaPreviewStages::dismissIntentStepsDown()
{
    QFETCH(int, key);
    const auto controller = floating();
    // Watches from the start, so a close request sent by either of the two steps down would be
    // counted too.
    QSignalSpy closed(controller.get(), &MediaPreviewController::closeRequested);
    QCOMPARE(controller->stage(), Stage::Fullscreen);
    QVERIFY(controller->handleKeyPress(key, false));
    QCOMPARE(controller->stage(), Stage::Medium);
    QVERIFY(controller->isMediumStage());
    QVERIFY(controller->handleKeyPress(key, false));
    QCOMPARE(controller->stage(), Stage::Bubble);
    // The bubble holds no focus: no key is taken, nothing changes.
    for (const int other : {key, int(Qt::Key_Left), int(Qt::Key_Return)})
        QVERIFY(!controller->handleKeyPress(other, false));
    QCOMPARE(controller->stage(), Stage::Bubble);
    QCOMPARE(closed.count(), 0);
    // The dismiss intent itself closes from the bubble.
    controller->handleDismissIntent();
    QCOMPARE(closed.count(), 1);
}

void TestMediaPreviewStages::stageChangesAskForThePagerSync()
{
    const auto controller = floating();
    QSignalSpy syncs(controller.get(), &MediaPreviewController::pagerSyncRequested);
    // Page 2 is the last of the three items and not the one a gallery starts on, so a stage change
    // that reset the index would show.
    controller->onPageChanged(2);
    controller->enterMediumStage();
    QCOMPARE(syncs.count(), 1);
    // "全屏" keeps the item.
    controller->enterFullscreenStage();
    QCOMPARE(syncs.count(), 2);
    QCOMPARE(controller->currentIndex(), 2);
    // The same stage is no change.
    controller->changeStage(Stage::Fullscreen);
    QCOMPARE(syncs.count(), 2);
    // The bubble builds no pager: nothing to put back.
    controller->enterMediumStage();
    // The count goes from 2 to 3 through entering the medium stage alone; the collapse after it
    // must add nothing.
    controller->collapseToBubble();
    QCOMPARE(syncs.count(), 3);
    QCOMPARE(controller->stage(), Stage::Bubble);
}

// In the preview window the page is always full screen.
void TestMediaPreviewStages::theWindowHasNoStages()
{
    // Built by hand instead of with floating(), because floating mode must stay off.
    auto controller = std::make_unique<MediaPreviewController>();
    controller->setMessages(stagesGalleryItems(2));
    controller->start();
    QSignalSpy closed(controller.get(), &MediaPreviewController::closeRequested);
    controller->enterMediumStage();
    controller->collapseToBubble();
    QCOMPARE(controller->stage(), Stage::Fullscreen);
    // With no smaller stage to step down to, the first Escape already asks for closing, where a
    // floating gallery would go to the medium window.
    QVERIFY(controller->handleKeyPress(Qt::Key_Escape, false));
    QCOMPARE(closed.count(), 1);
    QCOMPARE(controller->stage(), Stage::Fullscreen);
}

void TestMediaPreviewStages::systemPipRestoreInTheBubble_data()
{
    QTest::addColumn<bool>("restored");
    QTest::addColumn<int>("stage");
    QTest::addColumn<bool>("closes");

    // The stage is held as an int in the table and cast back on comparison. This gallery enters
    // system picture-in-picture from the bubble, with no earlier stage stored for the return.
    QTest::newRow("restored: back to full screen when none was saved") << true << int(Stage::Fullscreen) << false;
    QTest::newRow("left without restore: the gallery closes") << false << int(Stage::Bubble) << true;
}

void TestMediaPreviewStages::systemPipRestoreInTheBubble()
{
    QFETCH(bool, restored);
    QFETCH(int, stage);
    QFETCH(bool, closes);
    const auto controller = floating();
    QSignalSpy closed(controller.get(), &MediaPreviewController::closeRequested);
    controller->enterMediumStage();
    controller->collapseToBubble();
    // The events go through the shared SystemPip instance, so they reach the controller as real
    // ones would. The active event must come first: the second one then reads as the end of
    // picture-in-picture, and isRestored decides between returning and closing.
    emit SystemPip::instance().events(SystemPipEvent{.isActive = true});
    emit SystemPip::instance().events(SystemPipEvent{.isRestored = restored});
    QCOMPARE(int(controller->stage()), stage);
    QCOMPARE(closed.count(), closes ? 1 : 0);
}

BREVANT_TEST_GUILESS_MAIN(TestMediaPreviewStages)
#include "tst_media_preview_stages.moc"

/*
 * Runs the region capture in a real window and checks what it hands back. A red window marks a
 * known patch of the screen; each test waits until that patch is visible, starts a capture, and
 * drives the picker window with simulated mouse and key events. The capture is a task that the
 * test holds until it is ready: its result is a map with an action and a file path, or an invalid
 * QVariant when the user backed out. The PNG is then read back, and after a drag its corners must
 * have the mark's colour.
 */
#include "core/utils/temp_directory.h"
#include "fake_save_file_dialog.h"
#include "platform/picker_region_capture.h"
#include "qml_scene.h"
#include "quick_item_lookup.h"
#include "run_task.h"
#include "test_registry.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// A red patch on the screen where the tests drag, so that the written
// picture shows which part of the screen was cut out.
const QRect kPickerDragged(QPoint(100, 120), QSize(200, 150));
// Used both to paint the mark window and as the exact value expected of grabbed and saved pixels.
const QColor kPickerMarkColor(255, 0, 0);
} // namespace

// The in-app region picker over a real X screen: the user drags a region
// and chooses in the picker window, the region comes back as a PNG file.
class TestScreenshotPicker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void dragThenChoose_data();
    void dragThenChoose();
    void endsWithoutAChoice_data();
    void endsWithoutAChoice();
    void byKeyboardAlone();

private:
    // Starts a capture and waits until the picker shows.
    QQuickWindow *openPicker(std::optional<QCoro::Task<QVariant>> &capture);
    // A failed check in these helpers returns only from the helper; the calling test is marked as
    // failed but runs on.
    static void click(QQuickWindow *window, const QString &objectName);
    static void drag(QQuickWindow *window, const QRect &region);
    static void verifyPng(const QString &path, const QSize &size);

    // Lives for the whole run, unlike the picker and the save dialog, which are made anew for each
    // test.
    std::unique_ptr<QQuickWindow> m_mark;
    std::shared_ptr<FakeSaveFileDialog> m_saveDialog;
    std::unique_ptr<PickerRegionCapture> m_picker;
    QTemporaryDir m_saveFolder;
};

void TestScreenshotPicker::initTestCase()
{
    // A skip in initTestCase skips all the tests of the class.
    if (QGuiApplication::platformName() != u"xcb"_s)
        QSKIP("needs an X server (scripts/test runs gui tests under Xvfb)");
    QVERIFY(m_saveFolder.isValid());
    // Without a window manager the X server places the window where it asks.
    m_mark = std::make_unique<QQuickWindow>();
    // No frame, so the red area covers exactly the requested geometry.
    m_mark->setFlags(Qt::FramelessWindowHint);
    m_mark->setColor(kPickerMarkColor);
    m_mark->setGeometry(kPickerDragged);
    m_mark->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_mark.get()));
    QVERIFY(QmlScene::waitForFrame(m_mark.get()));
}

void TestScreenshotPicker::cleanupTestCase()
{
    m_mark.reset();
}

void TestScreenshotPicker::init()
{
    // The mark window redraws what the last picker covered before the next
    // grab; without a compositor that is its own, asynchronous repaint: wait
    // until the screen shows it again.
    const auto markShown = [this] {
        m_mark->update();
        // Window id 0 grabs the whole screen, so the patch's screen coordinates serve directly as
        // pixel positions in the shot.
        const QImage shot = m_mark->screen()->grabWindow(0).toImage();
        // QRect::bottomRight() is the last pixel inside, here (299, 269), so both corners must be
        // red.
        for (const QPoint corner : {kPickerDragged.topLeft(), kPickerDragged.bottomRight()})
            if (shot.pixelColor(corner) != kPickerMarkColor) return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(markShown(), 10000);
    // A new dialog for each test, so that no answer or proposed name is left from the one before;
    // the test keeps a share of it to set the answer.
    m_saveDialog = std::make_shared<FakeSaveFileDialog>();
    m_picker = std::make_unique<PickerRegionCapture>(m_saveDialog);
}

void TestScreenshotPicker::cleanup()
{
    m_picker.reset();
}

QQuickWindow *TestScreenshotPicker::openPicker(std::optional<QCoro::Task<QVariant>> &capture)
{
    // The spy must exist before the call, because the signal is expected during captureRegion()
    // itself: the count is checked straight afterwards, without waiting.
    QSignalSpy shown(m_picker.get(), &PickerRegionCapture::pickerShown);
    // Stored with the caller, since the capture goes on after this function returns and the test
    // takes the result from it.
    capture.emplace(m_picker->captureRegion());
    // QVERIFY cannot be used in a function that returns a value, so failures come back as null and
    // each caller verifies the window.
    if (shown.count() != 1) return nullptr;
    auto *window = shown.constFirst().constFirst().value<QQuickWindow *>();
    if (!QTest::qWaitForWindowExposed(window)) return nullptr;
    // Keyboard focus inside a Qt Quick window depends on the window being active, so the tests get
    // it only once it is.
    window->requestActivate();
    if (!QTest::qWaitForWindowActive(window)) return nullptr;
    return window;
}

void TestScreenshotPicker::click(QQuickWindow *window, const QString &objectName)
{
    QQuickItem *button = itemNamed(window->contentItem(), objectName);
    QVERIFY2(button, qPrintable(objectName));
    // Waits instead of checking once, as a button may become enabled only after the events of the
    // drag are processed.
    QTRY_VERIFY(button->isEnabled());
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    QTest::mouseClick(window, Qt::LeftButton, {}, centre);
}

// From the bottom right to the top left: the region is the same either way.
void TestScreenshotPicker::drag(QQuickWindow *window, const QRect &region)
{
    // Starts one past the last pixel: for the dragged patch at (300, 270), passing (200, 220) on
    // the way to (100, 120).
    const QPoint from = region.topLeft() + QPoint(region.width(), region.height());
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    QTest::mouseMove(window, from - QPoint(region.width() / 2, region.height() / 3));
    QTest::mouseMove(window, region.topLeft());
    QTest::mouseRelease(window, Qt::LeftButton, {}, region.topLeft());
}

void TestScreenshotPicker::verifyPng(const QString &path, const QSize &size)
{
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("png"));
    QCOMPARE(reader.size(), size);
}

void TestScreenshotPicker::dragThenChoose_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("inTempFolder"); // else where the save dialog chose

    QTest::newRow("send") << u"sendButton"_s << u"send"_s << true;
    QTest::newRow("copy: also on the clipboard") << u"copyButton"_s << u"copy"_s << true;
    QTest::newRow("save: where the user chose") << u"saveButton"_s << u"save"_s << false;
}

void TestScreenshotPicker::dragThenChoose()
{
    QFETCH(QString, button);
    QFETCH(QString, action);
    QFETCH(bool, inTempFolder);
    const QString chosen = m_saveFolder.filePath(u"region.png"_s);
    m_saveDialog->answer = chosen;
    // Emptied first, so that an image found there later can only come from this run's copy.
    QGuiApplication::clipboard()->clear();
    std::optional<QCoro::Task<QVariant>> capture;
    QQuickWindow *window = openPicker(capture);
    QVERIFY(window);

    drag(window, kPickerDragged);
    click(window, button);
    // Keeps the event loop running until the capture ends; only then is the task moved out and its
    // result read.
    QTRY_VERIFY(capture->isReady());
    const QVariantMap reply = runTask(std::move(*capture)).toMap();

    QCOMPARE(reply.value(u"action"_s).toString(), action);
    const QString path = reply.value(u"path"_s).toString();
    if (inTempFolder)
        QCOMPARE(QFileInfo(path).absolutePath(), TempDirectory::path());
    else
        QCOMPARE(path, chosen);
    verifyPng(path, kPickerDragged.size());
    // The region cut out is the red patch, edge to edge.
    const QImage picture(path);
    // The picture is 200 × 150, so its last pixel is (199, 149). A cut shifted by one pixel would
    // take in a row or column from outside the red window.
    for (const QPoint corner : {QPoint(0, 0), QPoint(199, 0), QPoint(0, 149), QPoint(199, 149)})
        QCOMPARE(picture.pixelColor(corner), kPickerMarkColor);
    if (action == u"copy"_s) QCOMPARE(QGuiApplication::clipboard()->image().size(), kPickerDragged.size());
    if (action == u"save"_s) QVERIFY(m_saveDialog->proposedNames.constFirst().endsWith(u".png"_s));
}

void TestScreenshotPicker::endsWithoutAChoice_data()
{
    QTest::addColumn<QString>("ending");

    QTest::newRow("Escape") << u"escape"_s;
    QTest::newRow("cancel button") << u"cancelButton"_s;
    QTest::newRow("window closed") << u"close"_s;
    // The region is marked and save is pressed, but the dialog gives no file name, which must end
    // the capture like a cancel.
    QTest::newRow("save dialog cancelled") << u"saveButton"_s;
}

void TestScreenshotPicker::endsWithoutAChoice()
{
    QFETCH(QString, ending);
    // No answer stands for a dialog that the user cancelled.
    m_saveDialog->answer = std::nullopt;
    std::optional<QCoro::Task<QVariant>> capture;
    QQuickWindow *window = openPicker(capture);
    QVERIFY(window);
    drag(window, kPickerDragged);

    if (ending == u"escape"_s)
        QTest::keyClick(window, Qt::Key_Escape);
    else if (ending == u"close"_s)
        window->close();
    else
        click(window, ending);

    QTRY_VERIFY(capture->isReady());
    const QVariant reply = runTask(std::move(*capture));
    // On failure the message shows which action came back instead of nothing.
    QVERIFY2(!reply.isValid(), qPrintable(reply.toMap().value(u"action"_s).toString()));
}

// Ctrl+A marks the whole screen, Ctrl+Shift+Left narrows it by ten pixels,
// Tab reaches the send button and Space presses it.
void TestScreenshotPicker::byKeyboardAlone()
{
    std::optional<QCoro::Task<QVariant>> capture;
    QQuickWindow *window = openPicker(capture);
    QVERIFY(window);
    // Two presses of ten pixels each: a screen 1280 wide would leave 1260, at full height.
    const QSize narrowed = window->screen()->size() - QSize(20, 0);
    const QStringList entries = accessibleEntries(window);
    for (const QString &name : {u"发送"_s, u"复制"_s, u"保存"_s, u"取消"_s})
        QVERIFY2(entries.contains(u"%1:%2"_s.arg(int(QAccessible::Button)).arg(name)), qPrintable(entries.join(u", ")));

    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(window, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    // The region's accessible name must follow the keys, giving the new size and the unchanged
    // origin.
    QVERIFY(accessibleEntries(window).contains(u"%1:已选区域 %2 × %3，位于 0, 0"_s.arg(int(QAccessible::Graphic))
                                                   .arg(narrowed.width())
                                                   .arg(narrowed.height())));
    QTest::keyClick(window, Qt::Key_Tab);
    QTest::keyClick(window, Qt::Key_Space);
    QTRY_VERIFY(capture->isReady());
    const QVariantMap reply = runTask(std::move(*capture)).toMap();

    QCOMPARE(reply.value(u"action"_s).toString(), u"send"_s);
    // The screen's size is in device-independent pixels, so this equals the picture's size only at
    // a device pixel ratio of 1.
    verifyPng(reply.value(u"path"_s).toString(), narrowed);
}

BREVANT_TEST_MAIN(TestScreenshotPicker)
#include "tst_screenshot_picker.moc"

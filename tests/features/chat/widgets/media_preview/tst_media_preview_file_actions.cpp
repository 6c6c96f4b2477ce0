/*
 * Drives the media gallery in a live QML window by button presses, keys and mouse clicks, then
 * checks the controller's state, the items on screen and the files that a save writes. Qt Test
 * runs init() before each test row and cleanup() after it, so a row starts with a new session,
 * temporary folder, save service and fake dialog. A test opens a gallery with openMessages() or
 * openCloud(), which store the overlay entry in m_page; press() and controller() look inside that
 * entry, so opening comes first. The API and the save service reach the controller through static
 * setters, and cleanup() clears them before the objects behind them are destroyed.
 */
#include "core/models/cloud_file_model.h"
#include "core/models/message_model.h"
#include "core/services/file_manager.h"
#include "core/services/media_save_service.h"
#include "fake_file_routes.h"
#include "fake_save_file_dialog.h"
#include "features/chat/widgets/media_preview/media_preview_controller.h"
#include "features/chat/widgets/media_preview/media_preview_launcher.h"
#include "home_session_fixture.h"
#include "qml_scene.h"
#include "quick_item_lookup.h"
#include "shared/widgets/image_sources.h"
#include "snack_bar_recorder.h"
#include "test_registry.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The gallery's file actions as the chat and the drive open it: the popup
// layer (sheet, scrim, keys, the medium window), the detail dialog's texts,
// and saving each kind of item through the save service and its dialog.
class TestMediaPreviewFileActions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sheetOpensAndTheScrimClosesItWithoutAction();
    void dismissKeysCloseOnlyThePopup_data();
    void dismissKeysCloseOnlyThePopup();
    void sheetCoversTheWholeWindowInTheMediumStage();
    void sizeTexts_data();
    void sizeTexts();
    void messageDetails_data();
    void messageDetails();
    void cloudDetails();
    void detailDialogOnScreen();
    void saving_data();
    void saving();

private:
    QQuickItem *openMessages(const QList<MessageModel> &messages);
    QQuickItem *openCloud(const QList<CloudFileModel> &files);
    MediaPreviewController *controller() const;
    void press(const QString &objectName);
    bool key(int key);
    QString shotPath(const QString &name) const;

    // Holds the server, window and session that the other fixtures are built from. Members are
    // destroyed in reverse order of declaration, so being declared first means it goes last.
    std::unique_ptr<HomeSessionFixture> m_f;
    std::unique_ptr<FakeFileRoutes> m_files;
    std::unique_ptr<QTemporaryDir> m_tmp;
    std::unique_ptr<FileManager> m_fileManager;
    // Shared with the save service: the test keeps its own handle to set the answer beforehand and
    // to read the proposed names afterwards.
    std::shared_ptr<FakeSaveFileDialog> m_dialog;
    std::unique_ptr<MediaSaveService> m_saveService;
    std::unique_ptr<SnackBarRecorder> m_snackBars;
    // A QPointer, so it turns null when the gallery item is destroyed, and controller() then
    // returns null instead of searching a dead item.
    QPointer<QQuickItem> m_page;
};

namespace {
// Builds a message from someone else with the content passed through untouched, so a test decides
// which keys are present. The time must be one that IsoDateTime::parse accepts, because the result
// is dereferenced directly. The default has 30 seconds in it, which the detail texts drop:
// 09:07:30 shows as 09:07.
MessageModel fileActionsMessage(const QJsonObject &content, const QString &createdAt = u"2024-03-05T09:07:30Z"_s)
{
    MessageModel message;
    message.objectId = u"m-1"_s;
    message.userId = u"u-someone-else"_s;
    message.createdAt = *IsoDateTime::parse(createdAt);
    message.content = content;
    return message;
}
} // namespace

// Builds from the bottom up: the session first, then what takes its server, API or window. The
// save service needs the API, the file manager and the dialog, so it comes after all three.
void TestMediaPreviewFileActions::init()
{
    m_f = std::make_unique<HomeSessionFixture>();
    QVERIFY(m_f->start());
    m_f->signIn();
    m_files = std::make_unique<FakeFileRoutes>(m_f->server);
    m_tmp = std::make_unique<QTemporaryDir>();
    ImageSources::instance().setApiService(&m_f->session.session.api);
    MediaPreviewController::setDefaultsForTesting(&m_f->session.session.api, nullptr, "null");
    // The documents folder lies inside the temporary directory, so the file manager works there
    // and not in the documents of whoever runs the tests.
    m_fileManager = std::make_unique<FileManager>(FileManagerOptions{.documentsDir = m_tmp->filePath(u"docs"_s)});
    m_dialog = std::make_shared<FakeSaveFileDialog>();
    m_saveService = std::make_unique<MediaSaveService>(m_f->session.session.api, *m_fileManager, m_dialog);
    MediaPreviewController::setSaveServiceForTesting(m_saveService.get());
    m_snackBars = std::make_unique<SnackBarRecorder>(m_f->scene.window());
    // The mouse clicks use fixed window coordinates such as (400, 60) and (10, 10), so the tests
    // depend on this size. Another size could move the sheet or the medium window under those
    // points.
    m_f->scene.window()->resize(800, 600);
}

// Takes things down from user to used: the gallery item, then the static pointers, then the
// objects they pointed to. The controller was handed a raw pointer to the save service, so
// resetting m_saveService before clearing that pointer would leave it dangling. The temporary
// directory goes last, after the file manager that works in it.
void TestMediaPreviewFileActions::cleanup()
{
    // Deletes whichever gallery is still open, including one left behind by a test that stopped at
    // a failed check, so the next row does not find it as the active entry.
    if (QQuickItem *shown = MediaPreviewLauncher::activeOverlayEntry()) delete shown;
    m_page = nullptr;
    MediaPreviewController::setSaveServiceForTesting(nullptr);
    MediaPreviewController::setDefaultsForTesting(nullptr, nullptr, {});
    ImageSources::instance().setApiService(nullptr);
    m_snackBars.reset();
    m_saveService.reset();
    m_dialog.reset();
    m_fileManager.reset();
    m_files.reset();
    m_f.reset();
    m_tmp.reset();
}

// Returns null if no overlay entry appeared or no frame was drawn, so callers wrap it in QVERIFY.
// The wait for a frame lets the scene be rendered before items are looked up or clicked. A second
// call in the same test moves m_page to the gallery that is active then.
QQuickItem *TestMediaPreviewFileActions::openMessages(const QList<MessageModel> &messages)
{
    MediaPreviewLauncher::openMessages(m_f->homePage(), messages);
    m_page = MediaPreviewLauncher::activeOverlayEntry();
    if (!m_page || !QmlScene::waitForFrame(m_f->scene.window())) return nullptr;
    return m_page;
}

// The counterpart of openMessages() for drive files, opened at index 0, the first file of the
// list.
QQuickItem *TestMediaPreviewFileActions::openCloud(const QList<CloudFileModel> &files)
{
    MediaPreviewLauncher::openCloudFiles(m_f->homePage(), files, 0);
    m_page = MediaPreviewLauncher::activeOverlayEntry();
    if (!m_page || !QmlScene::waitForFrame(m_f->scene.window())) return nullptr;
    return m_page;
}

// Finds the controller among the QObject descendants of the open gallery. The tests use the result
// without a null check, which holds because they first verify that the gallery opened.
MediaPreviewController *TestMediaPreviewFileActions::controller() const
{
    return m_page ? m_page->findChild<MediaPreviewController *>() : nullptr;
}

// Triggers the item's accessible press action instead of clicking at a position, so it doesn't
// depend on where a button is or how far an animation has got. It also requires the button to be
// exposed to assistive technology. A failed check here returns from this helper alone: the row is
// marked as failed, but the calling test runs on.
void TestMediaPreviewFileActions::press(const QString &objectName)
{
    QQuickItem *item = itemNamed(m_page, objectName);
    QVERIFY2(item, qPrintable(objectName));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
    QVERIFY(accessible && accessible->actionInterface());
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// Sends press and release straight to the window. sendEvent() delivers synchronously, so the
// events can live on the stack and the accepted flag is final when it is read. The result is the
// flag of the press; the release is sent so that no key is left half pressed.
bool TestMediaPreviewFileActions::key(int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(m_f->scene.window(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(m_f->scene.window(), &release);
    return press.isAccepted();
}

// Uses the system's temporary folder and not m_tmp, so the screenshots are still there after
// cleanup() has removed the test's own directory. mkpath() also succeeds if the folder already
// exists.
QString TestMediaPreviewFileActions::shotPath(const QString &name) const
{
    const QString shots = QDir::temp().filePath(u"brevant-media-gallery-screens"_s);
    QDir().mkpath(shots);
    return QDir(shots).filePath(name);
}

void TestMediaPreviewFileActions::sheetOpensAndTheScrimClosesItWithoutAction()
{
    QVERIFY(openMessages({fileActionsMessage({{u"type"_s, u"file"_s}, {u"fileName"_s, u"a.pdf"_s}})}));
    // The popup layer is made when it is first asked for, and fades in then too.
    QVERIFY(!itemNamed(m_page, u"mediaPreviewLocalPopup"_s));
    press(u"mediaPreviewMore"_s);
    QCOMPARE(controller()->localPopup(), u"actions"_s);
    // Must be read right after the press, with no waiting in between: once the fade has run its
    // course the opacity is 1 and the check would fail.
    QVERIFY(itemNamed(m_page, u"mediaPreviewLocalPopup"_s)->opacity() < 1);
    QQuickItem *sheet = itemNamed(m_page, u"mediaPreviewActionSheet"_s);
    QTRY_VERIFY(sheet->isVisible());
    QQuickItem *handle = itemNamed(m_page, u"mediaPreviewSheetHandle"_s);
    QCOMPARE(handle->size(), QSizeF(40, 4));
    QTRY_COMPARE(itemNamed(m_page, u"mediaPreviewLocalPopup"_s)->opacity(), 1.0);
    QVERIFY(m_f->scene.window()->grabWindow().save(shotPath(u"file-action-sheet.png"_s)));
    // The sheet's rows as assistive technology reads them.
    const QStringList entries = accessibleEntries(m_f->scene.window());
    QVERIFY2(entries.contains(u"%1:保存"_s.arg(int(QAccessible::Button))), qPrintable(entries.join(u'\n')));
    QVERIFY(entries.contains(u"%1:查看详细信息"_s.arg(int(QAccessible::Button))));

    // A tap on the scrim above the sheet closes it: no dialog, no save, the gallery stays.
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {}, QPoint(400, 60));
    // The controller's state is compared at once, while the item's visibility is polled, because
    // the layer may stay visible for a while after the state has cleared.
    QCOMPARE(controller()->localPopup(), QString());
    QTRY_VERIFY(!itemNamed(m_page, u"mediaPreviewLocalPopup"_s)->isVisible());
    QVERIFY(m_dialog->proposedNames.isEmpty());
    QCOMPARE(MediaPreviewLauncher::activeOverlayEntry(), m_page.data());

    // A tap on the sheet itself is the sheet's.
    press(u"mediaPreviewMore"_s);
    QTRY_VERIFY(sheet->isVisible());
    // The handle is 40 by 4, so (20, 2) is its centre. mapToScene() turns that into the window
    // coordinates that mouseClick() expects.
    const QPoint onHandle = handle->mapToScene(QPointF(20, 2)).toPoint();
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {}, onHandle);
    QCOMPARE(controller()->localPopup(), u"actions"_s);
}

// Pairs a key with the popup that is open when it is pressed, so both the sheet and the detail
// dialog are covered. The key is stored as an int because that is what key() takes.
void TestMediaPreviewFileActions::dismissKeysCloseOnlyThePopup_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("popup");

    QTest::newRow("Escape, the sheet") << int(Qt::Key_Escape) << u"actions"_s;
    QTest::newRow("space, the sheet") << int(Qt::Key_Space) << u"actions"_s;
    QTest::newRow("down, the detail dialog") << int(Qt::Key_Down) << u"detail"_s;
}

void TestMediaPreviewFileActions::dismissKeysCloseOnlyThePopup()
{
    QFETCH(int, key);
    QFETCH(QString, popup);
    QVERIFY(openMessages({fileActionsMessage({{u"type"_s, u"file"_s}})}));
    // The sheet is opened by its button, while the detail dialog is opened directly on the
    // controller, without passing through the sheet.
    if (popup == "actions"_L1)
        press(u"mediaPreviewMore"_s);
    else
        controller()->showFileDetail();
    QCOMPARE(controller()->localPopup(), popup);

    // The variable made by QFETCH hides the member function of the same name, hence the explicit
    // this. An accepted press shows that the popup consumed the key.
    QVERIFY(this->key(key));
    QCOMPARE(controller()->localPopup(), QString());
    // The gallery stays as it was.
    QCOMPARE(MediaPreviewLauncher::activeOverlayEntry(), m_page.data());
    // The next one is the gallery's again: the chat's floating gallery steps down.
    QVERIFY(this->key(key));
    // The same key now changes the gallery's stage, and the overlay entry is still the same item:
    // the gallery shrinks and isn't closed or replaced.
    QCOMPARE(controller()->stage(), MediaPreviewController::Medium);
    QCOMPARE(MediaPreviewLauncher::activeOverlayEntry(), m_page.data());
}

void TestMediaPreviewFileActions::sheetCoversTheWholeWindowInTheMediumStage()
{
    // The drive's gallery floats over the window.
    CloudFileModel file;
    file.objectId = u"f-1"_s;
    file.name = u"a.zip"_s;
    file.type = CloudFileType::archive;
    QVERIFY(openCloud({file}));
    controller()->enterMediumStage();
    QTRY_VERIFY(controller()->isMediumStage());
    press(u"mediaPreviewMore"_s);
    QQuickItem *scrim = itemNamed(m_page, u"mediaPreviewScrim"_s);
    QQuickItem *sheet = itemNamed(m_page, u"mediaPreviewActionSheet"_s);
    QTRY_VERIFY(sheet->isVisible());
    const QRectF window(QPointF(0, 0), m_f->scene.window()->size());
    // Mapped to the scene, the scrim must be exactly (0, 0, 800, 600), although the gallery itself
    // takes up less than the window at this stage.
    QCOMPARE(scrim->mapRectToScene(scrim->boundingRect()), window);
    // The sheet spans the window's width at its bottom, not the medium window's.
    const QRectF sheetRect = sheet->mapRectToScene(sheet->boundingRect());
    QCOMPARE(sheetRect.width(), window.width());
    QCOMPARE(sheetRect.bottom(), window.bottom());
    // A tap outside the medium window reaches the scrim, not the chat under it.
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(controller()->localPopup(), QString());
    // The tap was used up by the popup, so the gallery keeps its medium stage.
    QVERIFY(controller()->isMediumStage());
}

// Pins the steps of 1024 and the decimals: 1536 / 1024 gives 1.5 KB, and 2684354560 / 1073741824
// gives 2.50 GB. The unit follows the byte count and not the rounded text: 1073741823 is one byte
// short of a GiB, so it stays in MB, where 1023.999999 rounds to 1024.0.
void TestMediaPreviewFileActions::sizeTexts_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("below a KiB: bytes") << qint64(1023) << u"1023 B"_s;
    QTest::newRow("0") << qint64(0) << u"0 B"_s;
    QTest::newRow("KiB with one decimal") << qint64(1536) << u"1.5 KB"_s;
    QTest::newRow("a MiB") << qint64(1048576) << u"1.0 MB"_s;
    QTest::newRow("just below a GiB: MB") << qint64(1073741823) << u"1024.0 MB"_s;
    QTest::newRow("a GiB: two decimals") << qint64(1073741824) << u"1.00 GB"_s;
    QTest::newRow("2.5 GiB") << qint64(2684354560) << u"2.50 GB"_s;
}

void TestMediaPreviewFileActions::sizeTexts()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    // The size goes in as a JSON double, which holds whole numbers exactly up to 2^53, so even the
    // largest row, 2684354560, arrives unrounded.
    QVERIFY(openMessages({fileActionsMessage({{u"type"_s, u"file"_s}, {u"fileSize"_s, double(bytes)}})}));
    controller()->showFileDetail();
    QCOMPARE(controller()->fileDetail().value(u"size"_s).toString(), text);
}

// A message has a single time, so created and modified show the same text. Seconds are cut and not
// rounded: 09:07:59 gives 09:07. In the offset row, 08:05 at +08:00 is 00:05 in UTC on the same
// day, and the year 0987 appears as 987.
void TestMediaPreviewFileActions::messageDetails_data()
{
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<QString>("createdAt");
    QTest::addColumn<QVariantMap>("detail");

    QTest::newRow("a chat image: the raw type")
        << QJsonObject{{u"type"_s, u"image"_s}, {u"fileName"_s, u"p.png"_s}, {u"fileSize"_s, 1536}}
        << u"2024-03-05T09:07:59Z"_s
        << QVariantMap{{u"title"_s, u"p.png"_s},
                       {u"type"_s, u"image"_s},
                       {u"size"_s, u"1.5 KB"_s},
                       {u"created"_s, u"2024-03-05 09:07"_s},
                       {u"modified"_s, u"2024-03-05 09:07"_s}};
    QTest::newRow("nothing known: the defaults") << QJsonObject{} << u"2024-12-31T23:59:00Z"_s
                                                 << QVariantMap{{u"title"_s, u"未知文件"_s},
                                                                {u"type"_s, u"未知类型"_s},
                                                                {u"size"_s, u"0 B"_s},
                                                                {u"created"_s, u"2024-12-31 23:59"_s},
                                                                {u"modified"_s, u"2024-12-31 23:59"_s}};
    // Held in UTC: shown as held, whatever the local zone.
    QTest::newRow("an offset time: its UTC clock, year unpadded")
        << QJsonObject{{u"type"_s, u"video"_s}, {u"fileSize"_s, 1073741824}} << u"0987-01-02T08:05:00+08:00"_s
        << QVariantMap{{u"title"_s, u"未知文件"_s},
                       {u"type"_s, u"video"_s},
                       {u"size"_s, u"1.00 GB"_s},
                       {u"created"_s, u"987-01-02 00:05"_s},
                       {u"modified"_s, u"987-01-02 00:05"_s}};
}

void TestMediaPreviewFileActions::messageDetails()
{
    QFETCH(QJsonObject, content);
    QFETCH(QString, createdAt);
    QFETCH(QVariantMap, detail);
    QVERIFY(openMessages({fileActionsMessage(content, createdAt)}));
    press(u"mediaPreviewMore"_s);
    press(u"mediaPreviewShowDetail"_s);
    QCOMPARE(controller()->localPopup(), u"detail"_s);
    // Compares the whole map, so a missing key, an extra key or a changed text all fail.
    QCOMPARE(controller()->fileDetail(), detail);
    QVERIFY(m_dialog->proposedNames.isEmpty());
}

void TestMediaPreviewFileActions::cloudDetails()
{
    CloudFileModel file;
    file.objectId = u"f-1"_s;
    file.name = u"海报.png"_s;
    file.type = CloudFileType::image;
    file.fileSize = 1048576;
    // The creation time is in UTC and the update time below is in local time. Both are expected
    // with the clock they hold, so 18:30 stays 18:30 in any zone; converting either of them would
    // make the result depend on the machine.
    file.createdAt = QDateTime(QDate(2024, 3, 5), QTime(9, 7), Qt::UTC);
    file.updatedAt = QDateTime(QDate(2024, 4, 1), QTime(18, 30));
    QVERIFY(openCloud({file}));
    controller()->showFileDetail();
    QCOMPARE(controller()->fileDetail(), (QVariantMap{{u"title"_s, u"海报.png"_s},
                                                      {u"type"_s, u"图片"_s},
                                                      {u"size"_s, u"1.0 MB"_s},
                                                      {u"created"_s, u"2024-03-05 09:07"_s},
                                                      {u"modified"_s, u"2024-04-01 18:30"_s}}));

    // Every kind in words.
    const QStringList names{u"文件夹"_s, u"图片"_s, u"视频"_s, u"音频"_s, u"文件"_s, u"音乐"_s, u"文档"_s, u"压缩包"_s};
    QList<CloudFileModel> files;
    // One file per type, in the order of values(). The list of names above is matched by index, so
    // a new or moved type needs the same change there, or names.at(i) would pick the wrong text or
    // run past the end.
    for (const auto type : CloudFileType::values()) {
        file.type = type;
        files.append(file);
    }
    QVERIFY(openCloud(files));
    for (int i = 0; i < files.size(); ++i) {
        // Moves the controller to the page without a swipe. The detail has to follow the current
        // page, not the file the gallery was opened with.
        controller()->onPageChanged(i);
        QCOMPARE(controller()->fileDetail().value(u"type"_s).toString(), names.at(i));
    }
}

void TestMediaPreviewFileActions::detailDialogOnScreen()
{
    QVERIFY(openMessages(
        {fileActionsMessage({{u"type"_s, u"file"_s}, {u"fileName"_s, u"季度报告.pdf"_s}, {u"fileSize"_s, 2048}})}));
    press(u"mediaPreviewMore"_s);
    press(u"mediaPreviewShowDetail"_s);
    QQuickItem *dialog = itemNamed(m_page, u"mediaPreviewDetailDialog"_s);
    QTRY_VERIFY(dialog->isVisible());
    // The sheet and the dialog share one popup layer, so showing the detail must hide the sheet.
    QVERIFY(!itemNamed(m_page, u"mediaPreviewActionSheet"_s)->isVisible());
    QStringList values;
    // Collects the value texts in the order the lookup returns them: type, size, created,
    // modified. The title is not among them. The size of 2048 bytes reads 2.0 KB.
    for (QQuickItem *value : itemsNamed(dialog, u"mediaPreviewDetailValue"_s))
        values.append(value->property("text").toString());
    QCOMPARE(values, (QStringList{u"file"_s, u"2.0 KB"_s, u"2024-03-05 09:07"_s, u"2024-03-05 09:07"_s}));
    // Waits for the fade to end so that the screenshot shows the finished dialog and not a half
    // transparent one.
    QTRY_COMPARE(itemNamed(m_page, u"mediaPreviewLocalPopup"_s)->opacity(), 1.0);
    QVERIFY(m_f->scene.window()->grabWindow().save(shotPath(u"file-detail-dialog.png"_s)));
    const QStringList entries = accessibleEntries(m_f->scene.window());
    QVERIFY2(entries.contains(u"%1:关闭"_s.arg(int(QAccessible::Button))), qPrintable(entries.join(u'\n')));

    // A tap inside the dialog keeps it; "关闭" closes it.
    const QPoint inside = dialog->mapToScene(QPointF(dialog->width() / 2, 30)).toPoint();
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {}, inside);
    QCOMPARE(controller()->localPopup(), u"detail"_s);
    press(u"mediaPreviewDetailClose"_s);
    QCOMPARE(controller()->localPopup(), QString());
}

// A row fills at most one of the two lists, and saving() picks its checks by that: proposed names
// mean a file is written, snack bars mean an error is shown, and two empty lists mean nothing may
// happen. Pictures and videos are proposed under the local copy's name, the other saved kinds
// under the content's file name.
void TestMediaPreviewFileActions::saving_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("withLocalFile");
    QTest::addColumn<bool>("withUrl");
    QTest::addColumn<QStringList>("proposed");
    QTest::addColumn<QStringList>("snackBars");

    // The local file is "copy.bin"; the content's file name "名字.m4a".
    QTest::newRow("image: its source file's name")
        << u"image"_s << true << false << QStringList{u"copy.bin"_s} << QStringList();
    QTest::newRow("video") << u"video"_s << true << false << QStringList{u"copy.bin"_s} << QStringList();
    QTest::newRow("voice: its file name") << u"audio"_s << true << false << QStringList{u"名字.m4a"_s} << QStringList();
    QTest::newRow("music: its file name") << u"music"_s << true << false << QStringList{u"名字.m4a"_s} << QStringList();
    QTest::newRow("file from the server: its file name")
        << u"file"_s << false << true << QStringList{u"名字.m4a"_s} << QStringList();
    QTest::newRow("unknown type: nothing") << u"location"_s << true << true << QStringList() << QStringList();
    QTest::newRow("image without copy or URL: the service's error")
        << u"image"_s << false << false << QStringList() << QStringList{u"保存图片失败：找不到可用的文件源"_s};
}

void TestMediaPreviewFileActions::saving()
{
    QFETCH(QString, type);
    QFETCH(bool, withLocalFile);
    QFETCH(bool, withUrl);
    QFETCH(QStringList, proposed);
    QFETCH(QStringList, snackBars);
    // The copy is written in every row, even if the message doesn't mention it. Its bytes differ
    // from the served ones, so the saved content shows which source was used.
    const QString local = m_tmp->filePath(u"copy.bin"_s);
    {
        QFile file(local);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("saved bytes");
    }
    m_files->addFile(u"files/served.bin"_s, "served bytes");
    const QString target = m_tmp->filePath(u"chosen.out"_s);
    // Set before the save starts, since the dialog hands this path back as the chosen target.
    m_dialog->answer = target;

    QJsonObject content{{u"type"_s, type}, {u"fileName"_s, u"名字.m4a"_s}};
    if (withLocalFile) content.insert(u"path"_s, local);
    if (withUrl) content.insert(u"url"_s, u"files/served.bin"_s);
    QVERIFY(openMessages({fileActionsMessage(content)}));
    press(u"mediaPreviewMore"_s);
    press(u"mediaPreviewSave"_s);
    // The sheet closes as soon as saving is pressed, without waiting for the dialog or the written
    // file.
    QCOMPARE(controller()->localPopup(), QString());

    if (!proposed.isEmpty()) {
        // The save runs asynchronously, so both the proposed name and the target file are polled
        // before the content is read.
        QTRY_COMPARE(m_dialog->proposedNames, proposed);
        QTRY_VERIFY(QFile::exists(target));
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), withLocalFile ? QByteArray("saved bytes") : QByteArray("served bytes"));
    } else if (!snackBars.isEmpty()) {
        QTRY_COMPARE(m_snackBars->messages(), snackBars);
        QVERIFY(m_dialog->proposedNames.isEmpty());
    } else {
        // A save of a picture from the same copy, started after it, is the only one that reaches the dialog.
        content.insert(u"type"_s, u"image"_s);
        // Without the URL, the local copy is the one source left for the second save.
        content.remove(u"url"_s);
        QVERIFY(openMessages({fileActionsMessage(content)}));
        controller()->handleSave(m_page);
        QTRY_VERIFY(QFile::exists(target));
        // That nothing happens can't be waited for, so the second save marks the point in time.
        // Had the first one reached the dialog too, the list would hold two names.
        QCOMPARE(m_dialog->proposedNames, QStringList{u"copy.bin"_s});
        // Rules out messages that contain the word for failure; others, if there are any, are let
        // through.
        QVERIFY(m_snackBars->messages().filter(u"失败"_s).isEmpty());
    }
}

// The class with Q_OBJECT is declared in this .cpp file, so the moc output for it has to be
// included below, after the class definition.
BREVANT_TEST_MAIN(TestMediaPreviewFileActions)
#include "tst_media_preview_file_actions.moc"

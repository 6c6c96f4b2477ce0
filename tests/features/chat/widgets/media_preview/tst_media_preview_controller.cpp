/*
 * Drives MediaPreviewController and its item model directly, playing the part of the page that
 * would host them. started() sets services and inputs, calls start() and waits for the first load;
 * a test then reports page changes, keys, taps or slides and checks the getters and the signals
 * sent back. The controller only requests animations and closing, so a page change exists for it
 * once onPageChanged() is called. After such a change the load waits for a settle delay, which
 * started() shortens. Pictures come from a fake server through a FileManager, and init() and
 * cleanup() rebuild these around each test row.
 */
#include "core/models/cloud_file_model.h"
#include "core/models/message_model.h"
#include "core/services/file_manager.h"
#include "core/services/system_pip.h"
#include "fake_file_routes.h"
#include "features/chat/widgets/media_preview/media_preview_controller.h"
#include "features/chat/widgets/media_preview/media_preview_item_model.h"
#include "log_capture.h"
#include "media_pictures.h"
#include "session_fixture.h"
#include "test_registry.h"

#include <QAbstractItemModelTester>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Sets only the fields these tests need. The default sender differs from u-me, the signed-in user
// in these tests, so a message is someone else's unless a test says otherwise.
MessageModel galleryMessage(const QString &id, const QJsonObject &content, const QString &sender = u"u-other"_s)
{
    MessageModel message;
    message.objectId = id;
    message.userId = sender;
    message.content = content;
    return message;
}

QVariantList galleryPictures(int count)
{
    // Item 0 is m0 with img/0.png and the thumbnail img/0_t.png. init() puts only the full
    // pictures on the server; here the thumbnail's path matters for the page kind it leads to.
    QVariantList messages;
    for (int i = 0; i < count; ++i)
        messages.append(
            QVariant::fromValue(galleryMessage(u"m%1"_s.arg(i), {{u"type"_s, u"image"_s},
                                                                 {u"url"_s, u"img/%1.png"_s.arg(i)},
                                                                 {u"thumbnail"_s, u"img/%1_t.png"_s.arg(i)}})));
    return messages;
}

// One kind per row, in row order, so a test can compare the whole gallery with a single list.
QStringList galleryPageKinds(const MediaPreviewItemModel *items)
{
    QStringList kinds;
    for (int row = 0; row < items->count(); ++row)
        kinds.append(items->pageKindAt(row));
    return kinds;
}
} // namespace

// The gallery page's rules without a window: what it takes at start, its
// items and what each page shows, the keys, the settle before a load, the
// slide-to-dismiss, the controls and its end.
class TestMediaPreviewController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void timingsDefaults();
    void startClampsTheFirstIndex_data();
    void startClampsTheFirstIndex();
    void inputsAreTakenOnce();
    void sourcePicksTheList_data();
    void sourcePicksTheList();
    void itemRoles();
    void ownFollowsTheSignedInUser();
    void pageKinds_data();
    void pageKinds();
    void keys_data();
    void keys();
    void pagingQuicklyLoadsOnlyWhereItStops();
    void settleTimerRestartsOnEveryPageChange();
    void slide_data();
    void slide();
    void tooSmallForControls_data();
    void tooSmallForControls();
    void currentTypeAndIcon_data();
    void currentTypeAndIcon();
    void tapsToggleTheControlsAndPagingShowsThem();
    void systemPipEvents();
    void disposalStopsTheSettleAndTheSubscriptions();

private:
    // A started controller with short waits, under a model tester attached before the rows.
    std::unique_ptr<MediaPreviewController> started(const QVariantList &messages, int initialIndex = 0);
    // Each call of started() replaces it, so only the model of the latest controller is watched.
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    // The pictures' server and the file cache their loads go through.
    std::unique_ptr<SessionFixture> m_session;
    // Built on the server inside m_session, so it must not outlive it; cleanup() resets it first.
    std::unique_ptr<FakeFileRoutes> m_files;
    std::unique_ptr<QTemporaryDir> m_cacheDir;
    std::unique_ptr<FileManager> m_fileManager;
};

void TestMediaPreviewController::init()
{
    m_session = std::make_unique<SessionFixture>();
    QVERIFY(m_session->start());
    m_files = std::make_unique<FakeFileRoutes>(m_session->server);
    // Twelve pictures cover the largest gallery used here, the one whose counter reads 3/12.
    for (int i = 0; i < 12; ++i)
        m_files->addFile(u"img/%1.png"_s.arg(i), MediaPictures::png(QSize(8, 8)));
    m_cacheDir = std::make_unique<QTemporaryDir>();
    // The cache lives in a temporary directory of its own, so each row starts without earlier
    // downloads. A wait unit of 1 ms keeps retries short.
    m_fileManager = std::make_unique<FileManager>(
        FileManagerOptions{.documentsDir = m_cacheDir->path(), .timings = {.retryWaitUnit = 1ms}});
}

void TestMediaPreviewController::cleanup()
{
    // Users go before what they use: the file manager before its directory, the file routes before
    // the session whose server they were built on.
    m_tester.reset();
    m_fileManager.reset();
    m_files.reset();
    m_session.reset();
    m_cacheDir.reset();
}

std::unique_ptr<MediaPreviewController> TestMediaPreviewController::started(const QVariantList &messages,
                                                                            int initialIndex)
{
    // The order matters: timings, services and inputs have to be in place before start(), which
    // takes the inputs and begins the first load without a settle delay.
    auto controller = std::make_unique<MediaPreviewController>();
    MediaPreviewTimings timings;
    // Well below the default of 200 ms, so tests that wait for a settle stay quick.
    timings.pageSettleDelay = 40ms;
    controller->setTimings(timings);
    // Attached while the model is still empty, so that the insertion of the rows at start() is
    // checked too.
    m_tester = std::make_unique<QAbstractItemModelTester>(controller->items(),
                                                          QAbstractItemModelTester::FailureReportingMode::QtTest);
    controller->setServices(&m_session->api, m_fileManager.get());
    controller->setPlayerAudioOutput("null");
    controller->setMessages(messages);
    controller->setInitialIndex(initialIndex);
    controller->start();
    // The first item's load: from the cache, after its download.
    if (!QTest::qWaitFor([&] { return controller->mediaReady(); }, 5000)) qWarning("the first load did not end");
    // A first load that did not end within 5 seconds gives only a warning, and the controller is
    // returned all the same; the caller's own checks then decide.
    return controller;
}

void TestMediaPreviewController::timingsDefaults()
{
    // The defaults are checked on a plain struct and again through a controller that was given no
    // timings, where they come out as whole milliseconds.
    const MediaPreviewTimings timings;
    QCOMPARE(timings.pageSettleDelay, 200ms);
    QCOMPARE(timings.pageAnimation, 300ms);
    QCOMPARE(timings.slideSpringBack, 500ms);
    const MediaPreviewController controller;
    QCOMPARE(controller.pageAnimationDuration(), 300);
    QCOMPARE(controller.slideSpringBackDuration(), 500);
    // The distance itself does not close the page yet; the rows of slide() try 150 and 151.
    QCOMPARE(MediaPreviewController::kSlideCloseDistance, 150);
}

void TestMediaPreviewController::startClampsTheFirstIndex_data()
{
    // The counter is the clamped index plus one over the count: index 7 of 3 items becomes 2 and
    // reads 3/3. An empty gallery keeps index 0 and so reads 1/0.
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("initialIndex");
    QTest::addColumn<int>("currentIndex");
    QTest::addColumn<QString>("counter");

    QTest::newRow("7 of three: the third") << 3 << 7 << 2 << u"3/3"_s;
    QTest::newRow("-1: the first") << 3 << -1 << 0 << u"1/3"_s;
    QTest::newRow("in range") << 12 << 2 << 2 << u"3/12"_s;
    QTest::newRow("nothing to show: 1/0") << 0 << 4 << 0 << u"1/0"_s;
}

void TestMediaPreviewController::startClampsTheFirstIndex()
{
    QFETCH(int, count);
    QFETCH(int, initialIndex);
    QFETCH(int, currentIndex);
    QFETCH(QString, counter);
    const auto controller = started(galleryPictures(count), initialIndex);
    QCOMPARE(controller->currentIndex(), currentIndex);
    QCOMPARE(controller->counterText(), counter);
    // An empty gallery goes through the same checks: it has nothing to load, yet it must report
    // ready with a loaded index of 0.
    QCOMPARE(controller->count(), count);
    // The first item loads at once, without the settle delay.
    QVERIFY(controller->mediaReady());
    QCOMPARE(controller->loadedIndex(), currentIndex);
}

// The host may rebuild with other inputs: the items and first index stay.
void TestMediaPreviewController::inputsAreTakenOnce()
{
    const auto controller = started(galleryPictures(3), 1);
    // Connected after the start, so rows inserted by the second start() would be the only ones
    // counted.
    QSignalSpy rows(controller->items(), &QAbstractItemModel::rowsInserted);
    // Each new input differs from the first: 5 items instead of 3, index 4 instead of 1, another
    // source. If one of them were taken, the checks below would show it.
    controller->setMessages(galleryPictures(5));
    controller->setInitialIndex(4);
    controller->setSource(u"cloud"_s);
    controller->start();
    QCOMPARE(controller->count(), 3);
    QCOMPARE(controller->currentIndex(), 1);
    QCOMPARE(rows.count(), 0);
    // What is read whenever used follows the host.
    controller->setShowCloseButton(true);
    QVERIFY(controller->showCloseButton());
}

void TestMediaPreviewController::sourcePicksTheList_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("firstId");

    // Only the exact lower-case word selects the cloud files; other values fall back to the
    // messages instead of giving an empty gallery.
    QTest::newRow("cloud: the cloud files") << u"cloud"_s << u"c1"_s;
    QTest::newRow("message: the messages") << u"message"_s << u"m0"_s;
    QTest::newRow("anything else: the messages") << u"drive"_s << u"m0"_s;
    QTest::newRow("Cloud is not cloud") << u"Cloud"_s << u"m0"_s;
}

void TestMediaPreviewController::sourcePicksTheList()
{
    QFETCH(QString, source);
    QFETCH(QString, firstId);
    // Has no services and is not built by started(), since only the choice of the list and its
    // roles are checked, not a load.
    MediaPreviewController controller;
    controller.setSource(source);
    // Both lists are filled with two items each, so the count cannot tell them apart; the first
    // item's id does.
    controller.setMessages(galleryPictures(2));
    // A cloud file as QML hands it over (a map), and as a model value.
    controller.setCloudFiles(
        {QVariantMap{{u"objectId"_s, u"c1"_s}, {u"fileType"_s, u"video"_s}, {u"url"_s, u"v/c1.mp4"_s}},
         QVariant::fromValue(CloudFileModel{.objectId = u"c2"_s, .type = CloudFileType::archive})});
    controller.start();
    QCOMPARE(controller.items()->objectIdAt(0), firstId);
    QCOMPARE(controller.count(), 2);
    const MediaPreviewItemModel *items = controller.items();
    const auto role = [&](int row, int role) { return items->data(items->index(row), role); };
    if (source == "cloud"_L1) {
        QVERIFY(controller.isCloud());
        QCOMPARE(controller.currentType(), u"video"_s);
        // An archive has no kind of its own in the gallery and is reported as a plain file.
        QCOMPARE(items->typeAt(1), u"file"_s);
        // A cloud picture is looked for on disk first, under its address; its size is the file's.
        QCOMPARE(role(0, MediaPreviewItemModel::PreferLocalFileRole).toBool(), true);
        QCOMPARE(role(0, MediaPreviewItemModel::PathRole).toString(), u"v/c1.mp4"_s);
        QCOMPARE(role(1, MediaPreviewItemModel::FileSizeRole).toLongLong(), 0);
    } else {
        QVERIFY(!controller.isCloud());
        QCOMPARE(role(0, MediaPreviewItemModel::PreferLocalFileRole).toBool(), false);
        // A message's url is not used as a local path: without a path in its content the role
        // stays empty.
        QCOMPARE(role(0, MediaPreviewItemModel::PathRole).toString(), QString());
    }
}

void TestMediaPreviewController::itemRoles()
{
    MediaPreviewController controller;
    // Attached before the messages are set, so it sees the model go from empty to four rows.
    QAbstractItemModelTester tester(controller.items(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    controller.setCurrentUserId(u"u-me"_s);
    // The four items are a song without a name, the user's own document, a message without a type,
    // and a plain map. Between them they cover missing, empty and wrongly typed fields.
    controller.setMessages({
        QVariant::fromValue(galleryMessage(u"m-song"_s, {{u"type"_s, u"music"_s}, {u"fileSize"_s, 1536.9}})),
        QVariant::fromValue(galleryMessage(u"m-doc"_s,
                                           {{u"type"_s, u"file"_s},
                                            {u"fileName"_s, u"报告.pdf"_s},
                                            {u"path"_s, u"/tmp/r.pdf"_s},
                                            {u"url"_s, u"f/r"_s}},
                                           u"u-me"_s)),
        QVariant::fromValue(galleryMessage(u"m-odd"_s, {{u"fileSize"_s, u"12"_s}, {u"fileName"_s, u""_s}})),
        // A map of a message's JSON, as a preview window would hand it over.
        QVariantMap{{u"objectId"_s, u"m-map"_s},
                    {u"createdAt"_s, u"2026-05-01T08:00:00Z"_s},
                    {u"userId"_s, u"u-other"_s},
                    {u"content"_s, QVariantMap{{u"type"_s, u"audio"_s}}}},
    });
    controller.start();
    const MediaPreviewItemModel *items = controller.items();
    QCOMPARE(items->count(), 4);
    const auto role = [&](int row, int role) { return items->data(items->index(row), role); };
    using R = MediaPreviewItemModel::Role;

    // The song has no file name in its content, so a default is used; the Chinese text means
    // "unknown audio".
    QCOMPARE(role(0, R::FileNameRole).toString(), u"未知音频"_s);
    // The fraction is cut off, not rounded: 1536.9 gives 1536.
    QCOMPARE(role(0, R::FileSizeRole).toLongLong(), 1536);
    QCOMPARE(role(0, R::OwnRole).toBool(), false);
    QCOMPARE(role(1, R::FileNameRole).toString(), u"报告.pdf"_s);
    QCOMPARE(role(1, R::PathRole).toString(), u"/tmp/r.pdf"_s);
    QCOMPARE(role(1, R::UrlRole).toString(), u"f/r"_s);
    // A size that is not in the content gives an invalid value, so a view can tell "unknown" from
    // a size of 0.
    QCOMPARE(role(1, R::FileSizeRole).isValid(), false);
    QCOMPARE(role(1, R::OwnRole).toBool(), true);
    // No type: none of the kinds; a size that is no number: no size; an empty name stays empty.
    QCOMPARE(role(2, R::TypeRole).toString(), QString());
    // The size was the text "12". It is not converted to a number but treated as missing.
    QCOMPARE(role(2, R::FileSizeRole).isValid(), false);
    // An empty name that is present differs from a missing one: it does not get the default that
    // the song gets.
    QCOMPARE(role(2, R::FileNameRole).toString(), QString());
    QCOMPARE(role(3, R::ObjectIdRole).toString(), u"m-map"_s);
    // The map has the type audio, the song the type music; both share the same default name.
    QCOMPARE(role(3, R::FileNameRole).toString(), u"未知音频"_s);
    QCOMPARE(items->roleNames().value(R::PageKindRole), QByteArray("pageKind"));
    QCOMPARE(items->roleNames().value(R::LabelRole), QByteArray("label"));
    // What assistive technology reads for each page.
    QCOMPARE(role(0, R::LabelRole).toString(), u"未知音频"_s);
    QCOMPARE(role(1, R::LabelRole).toString(), u"报告.pdf"_s);
    // The label follows the kind of the page, not just the name: the name is empty here, but the
    // label reads "unsupported media type".
    QCOMPARE(role(2, R::LabelRole).toString(), u"不支持的媒体类型"_s);
    // The controller made here lives until the end of this statement, long enough to read the
    // label. A picture without a name is read out as "picture".
    QCOMPARE(started(galleryPictures(1))->items()->labelAt(0), u"图片"_s);
}

void TestMediaPreviewController::ownFollowsTheSignedInUser()
{
    MediaPreviewController controller;
    // The three senders are the later user, an empty one and somebody else.
    controller.setMessages({QVariant::fromValue(galleryMessage(u"m1"_s, {{u"type"_s, u"image"_s}}, u"u-me"_s)),
                            QVariant::fromValue(galleryMessage(u"m2"_s, {{u"type"_s, u"image"_s}}, QString())),
                            QVariant::fromValue(galleryMessage(u"m3"_s, {{u"type"_s, u"image"_s}}, u"u-other"_s))});
    controller.start();
    const MediaPreviewItemModel *items = controller.items();
    // The rows are already in the model, so this tester watches only the later change of user.
    QAbstractItemModelTester tester(controller.items(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    const auto own = [&](int row) { return items->data(items->index(row), MediaPreviewItemModel::OwnRole).toBool(); };
    // Nobody signed in: not even a message without a sender is the user's own.
    QVERIFY(!own(0) && !own(1) && !own(2));

    QSignalSpy changed(items, &QAbstractItemModel::dataChanged);
    controller.setCurrentUserId(u"u-me"_s);
    QVERIFY(own(0) && !own(1) && !own(2));
    // One signal, for row 0 only: rows whose answer stays the same are not announced. The first
    // argument of dataChanged is the top left index of the change.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
}

void TestMediaPreviewController::pageKinds_data()
{
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<QString>("loaded");    // the item whose load ended
    QTest::addColumn<QString>("neighbour"); // an item next to it

    const QJsonObject thumb{{u"thumbnail"_s, u"t.png"_s}};
    // Takes the content by value, so `thumb` itself keeps no type and can be used for the next
    // row.
    auto with = [](QJsonObject content, const QString &type) {
        content.insert(u"type"_s, type);
        return content;
    };
    QTest::newRow("picture with a thumbnail") << with(thumb, u"image"_s) << u"image"_s << u"thumbnail"_s;
    QTest::newRow("picture without") << with({}, u"image"_s) << u"image"_s << u"loading"_s;
    // The thumbnail in the content makes no difference here: a video beside the loaded item shows
    // the loading page, where a picture would show its thumbnail.
    QTest::newRow("video: its player's view") << with(thumb, u"video"_s) << u"video"_s << u"loading"_s;
    QTest::newRow("music: the record") << with({}, u"music"_s) << u"music"_s << u"music"_s;
    // Voice has the type audio but shares the page kind of music; the type itself stays apart.
    QTest::newRow("voice: the record") << with({}, u"audio"_s) << u"music"_s << u"music"_s;
    QTest::newRow("file") << with({}, u"file"_s) << u"file"_s << u"file"_s;
    QTest::newRow("unknown type") << with({}, u"sticker"_s) << u"unsupported"_s << u"unsupported"_s;
    QTest::newRow("no type") << QJsonObject{} << u"unsupported"_s << u"unsupported"_s;
    // Types are compared exactly, so even the thumbnail does not help when the type is written
    // differently.
    QTest::newRow("Image in capitals") << with(thumb, u"Image"_s) << u"unsupported"_s << u"unsupported"_s;
}

void TestMediaPreviewController::pageKinds()
{
    QFETCH(QJsonObject, content);
    QFETCH(QString, loaded);
    QFETCH(QString, neighbour);
    // The same item is put in twice: row 0 is the one that gets loaded, row 1 is its neighbour,
    // and the two differ only in that.
    const QVariant item = QVariant::fromValue(galleryMessage(u"m"_s, content));
    const auto controller = started({item, item}, 0);
    QCOMPARE(galleryPageKinds(controller->items()), (QStringList{loaded, neighbour}));
}

void TestMediaPreviewController::keys_data()
{
    // `handled` is what handleKeyPress() returns. It can be true with no visible effect, as with
    // an arrow key at either end of the gallery.
    QTest::addColumn<int>("initialIndex");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("autoRepeat");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<int>("animatesTo"); // -1: no page animation
    QTest::addColumn<bool>("closes");

    QTest::newRow("right: the next page") << 0 << int(Qt::Key_Right) << false << true << 1 << false;
    QTest::newRow("left: the previous page") << 2 << int(Qt::Key_Left) << false << true << 1 << false;
    QTest::newRow("left on the first: nothing, handled") << 0 << int(Qt::Key_Left) << false << true << -1 << false;
    QTest::newRow("right on the last: nothing, handled") << 2 << int(Qt::Key_Right) << false << true << -1 << false;
    // A repeat is refused before the key is looked at for paging or closing, so holding an arrow
    // down moves one page and holding Escape closes once.
    QTest::newRow("a held right arrow's repeat: not taken") << 0 << int(Qt::Key_Right) << true << false << -1 << false;
    QTest::newRow("Enter without a player: nothing, handled")
        << 1 << int(Qt::Key_Return) << false << true << -1 << false;
    QTest::newRow("keypad Enter") << 1 << int(Qt::Key_Enter) << false << true << -1 << false;
    QTest::newRow("Escape closes") << 1 << int(Qt::Key_Escape) << false << true << -1 << true;
    QTest::newRow("space closes") << 1 << int(Qt::Key_Space) << false << true << -1 << true;
    QTest::newRow("down closes") << 1 << int(Qt::Key_Down) << false << true << -1 << true;
    QTest::newRow("a held Escape's repeat: not taken") << 1 << int(Qt::Key_Escape) << true << false << -1 << false;
    QTest::newRow("up: not taken") << 1 << int(Qt::Key_Up) << false << false << -1 << false;
    QTest::newRow("a letter: not taken") << 1 << int(Qt::Key_A) << false << false << -1 << false;
}

void TestMediaPreviewController::keys()
{
    QFETCH(int, initialIndex);
    QFETCH(int, key);
    QFETCH(bool, autoRepeat);
    QFETCH(bool, handled);
    QFETCH(int, animatesTo);
    QFETCH(bool, closes);
    // Three pictures, so index 0 has no previous page, index 2 has no next one and index 1 has
    // both.
    const auto controller = started(galleryPictures(3), initialIndex);
    QSignalSpy animations(controller.get(), &MediaPreviewController::pageAnimationRequested);
    QSignalSpy closed(controller.get(), &MediaPreviewController::closeRequested);

    QCOMPARE(controller->handleKeyPress(key, autoRepeat), handled);
    QCOMPARE(animations.count(), animatesTo < 0 ? 0 : 1);
    // The signal's argument is the target page, not a direction: left from index 2 must ask for
    // page 1.
    if (animatesTo >= 0) QCOMPARE(animations.at(0).at(0).toInt(), animatesTo);
    QCOMPARE(closed.count(), closes ? 1 : 0);
    // The page changes only when the pager reports it.
    QCOMPARE(controller->currentIndex(), initialIndex);
}

void TestMediaPreviewController::pagingQuicklyLoadsOnlyWhereItStops()
{
    const auto controller = started(galleryPictures(5), 0);
    const MediaPreviewItemModel *items = controller->items();
    // Connected after the first load has ended, so only the changes caused by the paging below are
    // counted.
    QSignalSpy ready(controller.get(), &MediaPreviewController::mediaReadyChanged);
    QCOMPARE(galleryPageKinds(items),
             (QStringList{u"image"_s, u"thumbnail"_s, u"thumbnail"_s, u"thumbnail"_s, u"thumbnail"_s}));

    // The four changes come in one go without returning to the event loop, so no settle timer can
    // fire between them.
    for (int page = 1; page < 5; ++page)
        controller->onPageChanged(page);
    // Passed over: nothing loads, the last loaded picture stays whole.
    QCOMPARE(controller->currentIndex(), 4);
    // Ready still refers to item 0, the last one loaded, though the current index is already 4.
    QVERIFY(controller->mediaReady());
    QCOMPARE(controller->loadedIndex(), 0);
    QCOMPARE(galleryPageKinds(items).at(4), u"thumbnail"_s);

    QTRY_COMPARE(controller->loadedIndex(), 4);
    QVERIFY(controller->mediaReady());
    // One load: ready went false and back to true once.
    QCOMPARE(ready.count(), 2);
    // The picture left behind goes back to its thumbnail: only the page at the loaded index shows
    // the whole picture.
    QCOMPARE(galleryPageKinds(items),
             (QStringList{u"thumbnail"_s, u"thumbnail"_s, u"thumbnail"_s, u"thumbnail"_s, u"image"_s}));
}

void TestMediaPreviewController::settleTimerRestartsOnEveryPageChange()
{
    auto controller = started(galleryPictures(3), 0);
    MediaPreviewTimings timings;
    // Replaces the 40 ms of started() with a delay that is longer than one wait of 100 ms below
    // and shorter than two.
    timings.pageSettleDelay = 150ms;
    controller->setTimings(timings);
    controller->onPageChanged(1);
    QTest::qWait(100);
    // Back before the first change settled: the wait starts over.
    controller->onPageChanged(2);
    QTest::qWait(100);
    // About 200 ms have passed since the first change, so its 150 ms would have run out. The
    // second change at 100 ms moved the end to about 250 ms.
    QCOMPARE(controller->loadedIndex(), 0);
    QVERIFY(controller->isSettling());
    QTRY_COMPARE(controller->loadedIndex(), 2);
    // Paged back to the loaded item before the settle: it loads again.
    controller->onPageChanged(1);
    controller->onPageChanged(2);
    // Ending up on the item that is already loaded does not cancel the wait: the last page change
    // still has to settle.
    QVERIFY(controller->isSettling());
    QTRY_VERIFY(!controller->isSettling());
    QCOMPARE(controller->loadedIndex(), 2);
}

void TestMediaPreviewController::slide_data()
{
    // `moves` are single steps, positive downwards. `offset` is where the page stands after the
    // last of them, before the slide ends.
    QTest::addColumn<QList<qreal>>("moves");
    QTest::addColumn<qreal>("offset"); // before the end
    QTest::addColumn<bool>("closes");

    // The limit is exclusive: 80 + 70 = 150 springs back, 80 + 71 = 151 closes.
    QTest::newRow("150 px: springs back") << QList<qreal>{80, 70} << 150.0 << false;
    QTest::newRow("151 px: closes") << QList<qreal>{80, 71} << 151.0 << true;
    QTest::newRow("upwards: the page does not move") << QList<qreal>{-40, -200} << 0.0 << false;
    // The offset stops at 0 on the way up and keeps no debt: -50 gives 0, then 30 gives 30, not
    // -20.
    QTest::newRow("up past its place and down again") << QList<qreal>{-50, 30} << 30.0 << false;
    // Only the final offset counts. The page was 200 down, past the limit, but ends at 140 and so
    // springs back.
    QTest::newRow("down 200, back up 60") << QList<qreal>{200, -60} << 140.0 << false;
}

void TestMediaPreviewController::slide()
{
    QFETCH(QList<qreal>, moves);
    QFETCH(qreal, offset);
    QFETCH(bool, closes);
    const auto controller = started(galleryPictures(2));
    QSignalSpy closed(controller.get(), &MediaPreviewController::closeRequested);
    QSignalSpy springBack(controller.get(), &MediaPreviewController::springBackRequested);

    for (const qreal dy : moves)
        controller->slideBy(dy);
    QCOMPARE(controller->slideOffset(), offset);
    // Sliding is a state of its own and does not depend on the offset: in the upwards row it is
    // true with an offset of 0.
    QVERIFY(controller->sliding());
    controller->endSlide();
    QCOMPARE(closed.count(), closes ? 1 : 0);
    // The page goes back to rest in every case; the host takes it down.
    QCOMPARE(springBack.count(), 1);
    QVERIFY(!controller->sliding());
    // An end without a slide does nothing.
    controller->endSlide();
    QCOMPARE(springBack.count(), 1);
}

void TestMediaPreviewController::tooSmallForControls_data()
{
    QTest::addColumn<qreal>("width");
    QTest::addColumn<qreal>("height");
    QTest::addColumn<bool>("tooSmall");

    constexpr qreal unbounded = std::numeric_limits<qreal>::infinity();
    // Both sides have to be short for the controls to go: narrower than 420 and lower than 300.
    // One side that is long enough keeps them, as the next rows show.
    QTest::newRow("400 × 280") << 400.0 << 280.0 << true;
    QTest::newRow("420 × 280") << 420.0 << 280.0 << false;
    QTest::newRow("400 × 500") << 400.0 << 500.0 << false;
    QTest::newRow("420 × 300") << 420.0 << 300.0 << false;
    // The sizes are compared as they are, without rounding: 419.5 is still below 420 and 299.5
    // below 300.
    QTest::newRow("419.5 × 299.5") << 419.5 << 299.5 << true;
    QTest::newRow("unbounded width") << unbounded << 100.0 << false;
    QTest::newRow("unbounded height") << 100.0 << unbounded << false;
}

void TestMediaPreviewController::tooSmallForControls()
{
    QFETCH(qreal, width);
    QFETCH(qreal, height);
    QFETCH(bool, tooSmall);
    // The rule depends on nothing but the two sizes, so it is called on the class, without a
    // controller.
    QCOMPARE(MediaPreviewController::isTooSmallForControls(width, height), tooSmall);
}

void TestMediaPreviewController::currentTypeAndIcon_data()
{
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("icon");

    QTest::newRow("image") << QJsonObject{{u"type"_s, u"image"_s}} << u"image"_s << u"image"_s;
    QTest::newRow("video") << QJsonObject{{u"type"_s, u"video"_s}} << u"video"_s << u"playCircle"_s;
    QTest::newRow("audio") << QJsonObject{{u"type"_s, u"audio"_s}} << u"audio"_s << u"headphones"_s;
    QTest::newRow("music") << QJsonObject{{u"type"_s, u"music"_s}} << u"music"_s << u"headphones"_s;
    // An unknown type keeps its own name but gets the same general icon as a file.
    QTest::newRow("sticker") << QJsonObject{{u"type"_s, u"sticker"_s}} << u"sticker"_s << u"description"_s;
    // A missing type is reported as a file here, although the item's type role in the model stays
    // empty, as itemRoles() checks.
    QTest::newRow("no type: file") << QJsonObject{} << u"file"_s << u"description"_s;
}

void TestMediaPreviewController::currentTypeAndIcon()
{
    QFETCH(QJsonObject, content);
    QFETCH(QString, type);
    QFETCH(QString, icon);
    const auto controller = started({QVariant::fromValue(galleryMessage(u"m"_s, content))});
    QCOMPARE(controller->currentType(), type);
    QCOMPARE(controller->currentMediaIcon(), icon);

    // With no item at all the type falls back in the same way, so a view can ask for it without
    // checking the count.
    const auto empty = started({});
    QCOMPARE(empty->currentType(), u"file"_s);
}

void TestMediaPreviewController::tapsToggleTheControlsAndPagingShowsThem()
{
    const auto controller = started(galleryPictures(3));
    QSignalSpy focus(controller.get(), &MediaPreviewController::focusRequested);
    QVERIFY(controller->showControls());
    controller->handleTap();
    QVERIFY(!controller->showControls());
    // A tap also asks for the focus, which key presses need in order to reach the page.
    QCOMPARE(focus.count(), 1);
    // The tap above has hidden the controls, so this shows that a page change brings them back.
    controller->onPageChanged(1);
    QVERIFY(controller->showControls());
    controller->toggleControls(false);
    QVERIFY(!controller->showControls());
    controller->handleTap();
    QVERIFY(controller->showControls());
}

void TestMediaPreviewController::systemPipEvents()
{
    const auto controller = started(galleryPictures(2));
    QSignalSpy closed(controller.get(), &MediaPreviewController::closeRequested);
    // SystemPip is one object for the whole process, and the signal is emitted by hand, so no
    // system window is needed. Each event sets a single flag and leaves the others at their
    // defaults.
    emit SystemPip::instance().events(SystemPipEvent{.isActive = true});
    QVERIFY(!controller->showControls());
    // While the system window shows the video, the page's controls stay hidden.
    controller->handleTap();
    QVERIFY(!controller->showControls());

    emit SystemPip::instance().events(SystemPipEvent{.isRestored = true});
    QVERIFY(controller->showControls());
    // Coming back from the system window shows the controls again and keeps the gallery open,
    // unlike the closed window further down.
    QCOMPARE(closed.count(), 0);

    LogCapture log;
    emit SystemPip::instance().events(SystemPipEvent{.isError = true});
    // The event gives no reason, so the message ends in the default one. The text says that
    // entering system picture in picture failed for an unknown reason.
    QVERIFY(log.contains(u"进入系统画中画失败: 未知原因"_s));
    // A failure is only logged; the gallery stays open.
    QCOMPARE(closed.count(), 0);

    // The system window was closed: the gallery goes with it.
    emit SystemPip::instance().events(SystemPipEvent{});
    QCOMPARE(closed.count(), 1);
}

void TestMediaPreviewController::disposalStopsTheSettleAndTheSubscriptions()
{
    const auto controller = started(galleryPictures(3));
    QSignalSpy closed(controller.get(), &MediaPreviewController::closeRequested);
    // Starts a settle that is still running when dispose() is called, so there is something to
    // stop.
    controller->onPageChanged(2);
    QVERIFY(controller->isSettling());
    controller->dispose();
    QVERIFY(!controller->isSettling());
    // Twice the 40 ms set by started(), so a timer that was still running would have fired and
    // loaded item 2 by now.
    QTest::qWait(80);
    QCOMPARE(controller->loadedIndex(), 0);
    // The same event closes the gallery in systemPipEvents(); here nobody listens any more.
    emit SystemPip::instance().events(SystemPipEvent{});
    QCOMPARE(closed.count(), 0);
    // A disposed page takes no more page changes.
    controller->onPageChanged(1);
    QVERIFY(!controller->isSettling());
    // The index stays where the last change before the disposal left it, on 2, and does not follow
    // the late call.
    QCOMPARE(controller->currentIndex(), 2);
}

BREVANT_TEST_GUILESS_MAIN(TestMediaPreviewController)
#include "tst_media_preview_controller.moc"

/*
 * Runs the gallery controller with a real file manager and real mpv players against a fake file
 * server. initTestCase starts the engine and writes one tone, whose bytes the playback tests serve
 * under urls of their own; init gives each test a new session, routes, cache folder and file
 * manager, and gallery() ties a controller to them. Loads finish in the event loop, so tests call
 * start and then poll, and hold a reply back where a load must be overtaken. Picture-in-picture
 * requests leave through callbacks and come back as signals of the shared SystemPip. cleanup waits
 * for the last player to go, because some tests count them.
 */
#include "core/models/cloud_file_model.h"
#include "core/models/message_model.h"
#include "core/services/file_manager.h"
#include "core/services/system_pip.h"
#include "fake_file_routes.h"
#include "features/chat/widgets/media_preview/media_preview_controller.h"
#include "platform/mpv_player.h"
#include "session_fixture.h"
#include "sound_files.h"
#include "test_registry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Of type qint64, so the products below are computed in 64 bits. 100 of these are 104 857 600
// bytes.
constexpr qint64 kLoadingMegabyte = 1024 * 1024;

MessageModel loadingMessage(const QString &id, const QJsonObject &content, const QString &sender = u"u-other"_s)
{
    MessageModel message;
    message.objectId = id;
    message.userId = sender;
    message.content = content;
    return message;
}

// A system picture-in-picture window of a platform that has one: whether it
// is there and lets the video in, and what the gallery asked of it.
struct LoadingFakeSystemPip
{
    struct Entry
    {
        bool isPlaying;
        QString source;
        double aspectRatio;
    };

    bool supported = true;
    bool enters = true;
    QList<Entry> entries;
    QList<bool> playStates;

    // The callbacks read the switches when they run and record into this object. None of them
    // suspends and a QCoro task starts at once, so a call is recorded before it returns; the test
    // can therefore look at entries right after enterSystemPip.
    MediaPreviewController::SystemPipCalls calls()
    {
        return {.checkSupport = [this]() -> QCoro::Task<bool> { co_return supported; },
                .enter = [this](bool isPlaying, QString source, double aspectRatio) -> QCoro::Task<bool> {
                    entries.append({isPlaying, std::move(source), aspectRatio});
                    co_return enters;
                },
                .updatePlayState = [this](bool isPlaying) -> QCoro::Task<> {
                    playStates.append(isPlaying);
                    co_return;
                }};
    }
};
} // namespace

// The gallery's loads against the fake server: cache or stream by the
// threshold, the user's own copy, the player per kind, loads overtaken by
// paging or closing, pausing and the controls.
class TestMediaPreviewLoading : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cacheOrStream_data();
    void cacheOrStream();
    void musicStartsByItselfVideoAndVoiceWait_data();
    void musicStartsByItselfVideoAndVoiceWait();
    void pagingOnDuringADownloadMakesNoPlayer();
    void closingDuringADownloadLeavesNoPlayer();
    void pausingShowsTheControlsOutsideTheSystemWindow();
    void musicPlaysOnInTheBubble();
    void systemPipEntry_data();
    void systemPipEntry();

private:
    std::unique_ptr<MediaPreviewController> gallery(const QVariantList &messages, int index = 0);

    // Lives as long as the test object, unlike the cache folder. Its tone.wav is also the sender's
    // own copy in the voice note test.
    QTemporaryDir m_media;
    QByteArray m_wav;
    std::unique_ptr<SessionFixture> m_session;
    std::unique_ptr<FakeFileRoutes> m_files;
    std::unique_ptr<QTemporaryDir> m_cacheDir;
    std::unique_ptr<FileManager> m_fileManager;
};

// Needs a working libmpv. QSKIP called here skips all the tests of the class instead of failing
// them one after another.
void TestMediaPreviewLoading::initTestCase()
{
    try {
        MpvPlayer::initializeEngine();
    } catch (const MpvPlayerError &error) {
        QSKIP(qPrintable(u"libmpv: "_s + error.message()));
    }
    const QString wav = m_media.filePath(u"tone.wav"_s);
    // A tone of two seconds, long enough to watch the position move; a later check expects a
    // duration of at least 1900.
    QVERIFY(SoundFiles::writeSineWav(wav, 2000));
    QFile file(wav);
    QVERIFY(file.open(QIODevice::ReadOnly));
    m_wav = file.readAll();
}

void TestMediaPreviewLoading::init()
{
    m_session = std::make_unique<SessionFixture>();
    QVERIFY(m_session->start());
    m_files = std::make_unique<FakeFileRoutes>(m_session->server);
    m_cacheDir = std::make_unique<QTemporaryDir>();
    // The short retry unit keeps repeated requests from slowing the tests down.
    m_fileManager = std::make_unique<FileManager>(
        FileManagerOptions{.documentsDir = m_cacheDir->path(), .timings = {.retryWaitUnit = 1ms}});
}

// Takes down the users before what they use: the file manager before its folder, the routes before
// the session whose server they were given. By now the test's controller is gone, but its player
// may take a little longer, hence the polling. A player left over would spoil the exact counts of
// the next test.
void TestMediaPreviewLoading::cleanup()
{
    m_fileManager.reset();
    m_files.reset();
    m_session.reset();
    m_cacheDir.reset();
    QTRY_COMPARE(MpvPlayer::liveInstanceCount(), 0);
}

// Returns a controller that is set up but not started, so a test can still change the source,
// threshold or floating mode before it calls start.
std::unique_ptr<MediaPreviewController> TestMediaPreviewLoading::gallery(const QVariantList &messages, int index)
{
    auto controller = std::make_unique<MediaPreviewController>();
    MediaPreviewTimings timings;
    // Shortens the wait between a page change and the load of that page.
    timings.pageSettleDelay = 20ms;
    controller->setTimings(timings);
    controller->setServices(&m_session->api, m_fileManager.get());
    controller->setPlayerAudioOutput("null");
    // Messages sent with this id count as the user's own, which decides whether a path in the
    // message is used.
    controller->setCurrentUserId(SessionFixture::liLei().objectId);
    controller->setMessages(messages);
    controller->setInitialIndex(index);
    return controller;
}

// The rows set the size the message states against the size really served. A stated size above the
// threshold streams at once; a missing or too small one lets a download begin, and the body then
// decides whether it may finish.
void TestMediaPreviewLoading::cacheOrStream_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<qint64>("bodySize");
    QTest::addColumn<QVariant>("fileSize");  // the size the sender wrote; invalid: none
    QTest::addColumn<QVariant>("threshold"); // the user's setting in MB; invalid: none
    QTest::addColumn<bool>("cached");

    // Without a setting the limit is 100 MB and belongs to the cached side: 104 857 600 bytes are
    // downloaded, 104 857 601 are streamed.
    QTest::newRow("100 MB exactly: downloaded, played from the cache")
        << u"message"_s << 100 * kLoadingMegabyte << QVariant(100 * kLoadingMegabyte) << QVariant() << true;
    QTest::newRow("one byte more: streamed")
        << u"message"_s << 100 * kLoadingMegabyte + 1 << QVariant(100 * kLoadingMegabyte + 1) << QVariant() << false;
    QTest::newRow("no fileSize: downloaded first") << u"message"_s << qint64(4096) << QVariant() << QVariant() << true;
    // The sender's size is not trusted: the download stops past the threshold.
    QTest::newRow("1 000 written over a 150 MB body: stopped, streamed")
        << u"message"_s << 150 * kLoadingMegabyte << QVariant(1000) << QVariant() << false;
    QTest::newRow("no fileSize over a 2 MB body with a threshold of 1: stopped, streamed")
        << u"message"_s << 2 * kLoadingMegabyte << QVariant() << QVariant(1) << false;
    QTest::newRow("the user's threshold of 1 MB: 2 MB streamed")
        << u"message"_s << 2 * kLoadingMegabyte << QVariant(2 * kLoadingMegabyte) << QVariant(1) << false;
    // A threshold of 500 would leave room for 150 MB, so streaming here shows that the user's
    // setting does not count for cloud files.
    QTest::newRow("a 150 MB cloud video streams whatever the user's 500")
        << u"cloud"_s << 150 * kLoadingMegabyte << QVariant(150 * kLoadingMegabyte) << QVariant(500) << false;
}

// Follows one file up to mediaReady and then tells the two ways apart by localPath, playerUrl and
// the cache folder. Whether the player could decode the body is not asked.
void TestMediaPreviewLoading::cacheOrStream()
{
    QFETCH(QString, source);
    QFETCH(qint64, bodySize);
    QFETCH(QVariant, fileSize);
    QFETCH(QVariant, threshold);
    QFETCH(bool, cached);
    m_files->addPatternFile(u"v/clip.mp4"_s, bodySize);
    const QString fullUrl = m_files->url(u"v/clip.mp4"_s).toString();
    QJsonObject content{{u"type"_s, u"video"_s}, {u"url"_s, u"v/clip.mp4"_s}, {u"fileName"_s, u"clip.mp4"_s}};
    // Left out altogether when the row has none, so the controller meets a message without a size
    // and not one with a size of 0.
    if (fileSize.isValid()) content.insert(u"fileSize"_s, fileSize.toLongLong());

    auto controller = gallery({QVariant::fromValue(loadingMessage(u"m1"_s, content))});
    controller->setSource(source);
    // The same file is given as a message and as a cloud file in each row; source picks the list
    // that counts.
    controller->setCloudFiles({QVariant::fromValue(CloudFileModel{.objectId = u"c1"_s,
                                                                  .name = u"clip.mp4"_s,
                                                                  .type = CloudFileType::video,
                                                                  .url = u"v/clip.mp4"_s,
                                                                  .fileSize = fileSize.toLongLong()})});
    controller->setCacheThreshold(threshold);
    controller->start();
    // Much longer than the usual wait, as bodies of up to 150 MB are served.
    QTRY_VERIFY_WITH_TIMEOUT(controller->mediaReady(), 30000);

    // A video gets its player and video output either way.
    QVERIFY(controller->player());
    QCOMPARE(controller->videoController(), controller->player());
    if (cached) {
        QVERIFY(!controller->localPath().isEmpty());
        QVERIFY(m_fileManager->isInCache(controller->localPath()));
        // The full size proves that the download ran to its end and was not cut off at the
        // threshold.
        QCOMPARE(QFileInfo(controller->localPath()).size(), bodySize);
        QCOMPARE(controller->playerUrl(), MpvPlayer::mediaUrl(controller->localPath()));
    } else {
        QVERIFY(controller->localPath().isEmpty());
        // The message holds only the relative v/clip.mp4; the player needs the absolute url on the
        // server.
        QCOMPARE(controller->playerUrl(), fullUrl);
        QVERIFY(!m_fileManager->isFileCached(fullUrl));
        // Nothing of it went into the cache folder, not even a part. (The
        // info line about the threshold is below the logger's level.)
        QDir cache(m_cacheDir->path());
        QVERIFY(QDirIterator(cache.path(), QDir::Files, QDirIterator::Subdirectories).hasNext() == false);
    }
}

void TestMediaPreviewLoading::musicStartsByItselfVideoAndVoiceWait_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("own");
    QTest::addColumn<bool>("plays");
    // How many times the server was asked for the file in the whole test. 1 also means that
    // playing did not fetch it a second time.
    QTest::addColumn<int>("requests");

    QTest::newRow("music plays by itself") << u"music"_s << false << true << 1;
    QTest::newRow("a voice note waits") << u"audio"_s << false << false << 1;
    QTest::newRow("the own voice note with its file: no request") << u"audio"_s << true << false << 0;
}

// Serves the same tone as different kinds of message, so that only the type and the sender can
// make the difference in what starts and what is fetched.
void TestMediaPreviewLoading::musicStartsByItselfVideoAndVoiceWait()
{
    QFETCH(QString, type);
    QFETCH(bool, own);
    QFETCH(bool, plays);
    QFETCH(int, requests);
    m_files->addFile(u"a/tone.wav"_s, m_wav);
    const QString ownCopy = m_media.filePath(u"tone.wav"_s);
    QJsonObject content{{u"type"_s, type}, {u"url"_s, u"a/tone.wav"_s}, {u"fileName"_s, u"tone.wav"_s}};
    // The own copy takes both: a path in the message and the current user as its sender. With the
    // two in place the file is played from where it lies.
    if (own) content.insert(u"path"_s, ownCopy);
    const QString sender = own ? SessionFixture::liLei().objectId : u"u-other"_s;
    auto controller = gallery({QVariant::fromValue(loadingMessage(u"m1"_s, content, sender))});
    controller->start();
    QTRY_VERIFY(controller->mediaReady());
    MpvPlayer *player = controller->player();
    QVERIFY(player);
    // Sound alone has a player but no video output.
    QVERIFY(!controller->videoController());
    if (own) QCOMPARE(controller->playerUrl(), MpvPlayer::mediaUrl(ownCopy));
    // Waited for in the silent rows too, so that silence there means the player is waiting and not
    // that it is still loading.
    QTRY_VERIFY(player->isLoaded());
    if (plays) {
        QTRY_VERIFY(controller->isPlaying());
        // The position reaches the page while it plays.
        QTRY_VERIFY(controller->position() > 0);
        QVERIFY(controller->duration() >= 1900);
    } else {
        // qWaitFor returns true as soon as playback starts, so this passes only after 400 ms
        // without any.
        QVERIFY(!QTest::qWaitFor([&] { return controller->isPlaying(); }, 400));
    }
    QCOMPARE(m_files->getCount(u"a/tone.wav"_s), requests);
}

// Holds the first page's reply, pages on, and lets the reply through once the second page has its
// player. The late load must neither replace that player nor add one.
void TestMediaPreviewLoading::pagingOnDuringADownloadMakesNoPlayer()
{
    m_files->addFile(u"a/first.wav"_s, m_wav);
    m_files->addFile(u"a/second.wav"_s, m_wav);
    m_files->hold(u"a/first.wav"_s);
    auto controller = gallery({
        QVariant::fromValue(loadingMessage(u"m1"_s, {{u"type"_s, u"music"_s}, {u"url"_s, u"a/first.wav"_s}})),
        QVariant::fromValue(loadingMessage(u"m2"_s, {{u"type"_s, u"music"_s}, {u"url"_s, u"a/second.wav"_s}})),
    });
    controller->start();
    // The request has to be at the server before paging; otherwise there might be no load yet to
    // overtake.
    QTRY_COMPARE(m_files->getCount(u"a/first.wav"_s), 1);
    controller->onPageChanged(1);
    QTRY_COMPARE(controller->loadedIndex(), 1);
    QVERIFY(controller->player());
    const QString second = controller->playerUrl();
    QVERIFY(second.contains(u"second"_s));

    // The first download ends now: its load stops at its check.
    m_files->release(u"a/first.wav"_s);
    // The download is not cancelled by paging: its file still ends up in the cache, and only the
    // load that wanted it gives up.
    QTRY_VERIFY(m_fileManager->isFileCached(m_files->url(u"a/first.wav"_s).toString()));
    // That something does not happen cannot be polled for, so the overtaken load gets 200 ms to do
    // harm before the checks.
    QTest::qWait(200);
    QCOMPARE(controller->playerUrl(), second);
    QCOMPARE(controller->loadedIndex(), 1);
    QCOMPARE(MpvPlayer::liveInstanceCount(), 1);
}

void TestMediaPreviewLoading::closingDuringADownloadLeavesNoPlayer()
{
    m_files->addFile(u"a/held.wav"_s, m_wav);
    m_files->hold(u"a/held.wav"_s);
    auto controller =
        gallery({QVariant::fromValue(loadingMessage(u"m1"_s, {{u"type"_s, u"music"_s}, {u"url"_s, u"a/held.wav"_s}}))});
    controller->start();
    QTRY_COMPARE(m_files->getCount(u"a/held.wav"_s), 1);
    // Destroys the controller while its load is waiting for the download. The file manager
    // outlives it and finishes the file, so the load's end comes when there is no controller to
    // give a player to.
    controller.reset();
    m_files->release(u"a/held.wav"_s);
    QTRY_VERIFY(m_fileManager->isFileCached(m_files->url(u"a/held.wav"_s).toString()));
    QTest::qWait(200);
    QCOMPARE(MpvPlayer::liveInstanceCount(), 0);
}

void TestMediaPreviewLoading::pausingShowsTheControlsOutsideTheSystemWindow()
{
    m_files->addFile(u"a/tone.wav"_s, m_wav);
    auto controller =
        gallery({QVariant::fromValue(loadingMessage(u"m1"_s, {{u"type"_s, u"music"_s}, {u"url"_s, u"a/tone.wav"_s}}))});
    controller->start();
    QTRY_VERIFY(controller->isPlaying());
    // Hidden first, so that finding them visible after the pause can only come from the pause.
    controller->toggleControls(false);
    controller->togglePlayback();
    QTRY_VERIFY(!controller->isPlaying());
    QVERIFY(controller->showControls());

    // In the system's window the page's controls stay hidden on a pause.
    controller->togglePlayback();
    QTRY_VERIFY(controller->isPlaying());
    // The test emits the signals itself, in place of the platform: this one says the system window
    // is up, the next is its play button. That pause takes another way in than togglePlayback and
    // must not bring the controls back.
    emit SystemPip::instance().events(SystemPipEvent{.isActive = true});
    QVERIFY(!controller->showControls());
    emit SystemPip::instance().togglePlayPauseRequests();
    QTRY_VERIFY(!controller->isPlaying());
    QVERIFY(!controller->showControls());
}

// Shrinking the gallery must not touch playback: the position has to advance by more than 300 from
// where it was in the bubble, and the player has to be the same object, not a new one that
// resumed.
void TestMediaPreviewLoading::musicPlaysOnInTheBubble()
{
    m_files->addFile(u"a/tone.wav"_s, m_wav);
    auto controller =
        gallery({QVariant::fromValue(loadingMessage(u"m1"_s, {{u"type"_s, u"music"_s}, {u"url"_s, u"a/tone.wav"_s}}))});
    controller->setFloatingMode(true);
    controller->setScreen(1280, 800);
    controller->start();
    QTRY_VERIFY(controller->isPlaying());
    MpvPlayer *player = controller->player();
    // Two dismissals in floating mode end in the bubble and do not close the gallery.
    controller->handleDismissIntent();
    controller->handleDismissIntent();
    QCOMPARE(controller->stage(), MediaPreviewController::Bubble);
    const qint64 at = controller->position();
    QTRY_VERIFY(controller->position() > at + 300);
    QVERIFY(controller->isPlaying());
    QCOMPARE(controller->player(), player);
}

void TestMediaPreviewLoading::systemPipEntry_data()
{
    QTest::addColumn<bool>("supported");
    QTest::addColumn<bool>("enters");

    QTest::newRow("entered, played from its button, restored in the bubble") << true << true;
    QTest::newRow("the system refuses: offered again, nothing saved") << true << false;
    QTest::newRow("no system window: never offered") << false << false;
}

void TestMediaPreviewLoading::systemPipEntry()
{
    QFETCH(bool, supported);
    QFETCH(bool, enters);
    m_files->addFile(u"v/tone.wav"_s, m_wav);
    // The message type makes this a video, whatever the file holds. A tone is enough: it plays,
    // and having no picture it also brings out the fallback for the aspect ratio.
    auto controller = gallery({QVariant::fromValue(
        loadingMessage(u"m1"_s, {{u"type"_s, u"video"_s}, {u"url"_s, u"v/tone.wav"_s}, {u"fileName"_s, u"v.mp4"_s}}))});
    LoadingFakeSystemPip pip{.supported = supported, .enters = enters};
    controller->setSystemPipCalls(pip.calls());
    controller->setFloatingMode(true);
    controller->setScreen(1280, 800);
    controller->start();
    QTRY_VERIFY(controller->mediaReady());
    QVERIFY(controller->player());
    if (!supported) {
        // The support check is a coroutine, so its answer gets a moment to arrive before the offer
        // is found missing.
        QTest::qWait(50);
        QVERIFY(!controller->canEnterSystemPip());
        return;
    }
    // Offered once the video has its player.
    QTRY_VERIFY(controller->canEnterSystemPip());
    // A stage that is neither the full screen nor the bubble, so that a restore can be told from
    // both.
    controller->enterMediumStage();

    controller->enterSystemPip();
    QCOMPARE(pip.entries.size(), 1);
    // The video waits paused; a player that has shown no picture yet counts as 16:9.
    QCOMPARE(pip.entries.first().isPlaying, false);
    QCOMPARE(pip.entries.first().source, controller->playerUrl());
    QCOMPARE(pip.entries.first().aspectRatio, 16.0 / 9.0);
    if (!enters) {
        QVERIFY(controller->canEnterSystemPip());
        // The medium stage was not kept for a restore that will not come.
        controller->collapseToBubble();
        // A restore without a successful entry has no stage to return to and falls back to the
        // full screen. Medium here would mean that the refused attempt had left its stage behind.
        emit SystemPip::instance().events(SystemPipEvent{.isRestored = true});
        QCOMPARE(controller->stage(), MediaPreviewController::Fullscreen);
        QVERIFY(pip.playStates.isEmpty());
        return;
    }
    // Until the system answers, a second press asks nothing more.
    QVERIFY(!controller->canEnterSystemPip());
    // Ignored while the first request is open, so the count stays at 1.
    controller->enterSystemPip();
    QCOMPARE(pip.entries.size(), 1);

    emit SystemPip::instance().events(SystemPipEvent{.isActive = true});
    QVERIFY(!controller->showControls());
    QVERIFY(!controller->canEnterSystemPip());
    // The system window's play button plays the gallery's player, and the window hears it did.
    emit SystemPip::instance().togglePlayPauseRequests();
    QTRY_VERIFY(controller->isPlaying());
    // Exactly one update: the paused state at the start went out with the enter call and is not
    // sent again.
    QTRY_COMPARE(pip.playStates, QList<bool>{true});

    // Back from the system window while a bubble: the stage it was entered from.
    controller->collapseToBubble();
    // The bubble was chosen after entering, so it must not overwrite the stage kept at the entry.
    emit SystemPip::instance().events(SystemPipEvent{.isRestored = true});
    QCOMPARE(controller->stage(), MediaPreviewController::Medium);
    QVERIFY(controller->showControls());
    QVERIFY(controller->canEnterSystemPip());
}

BREVANT_TEST_GUILESS_MAIN(TestMediaPreviewLoading)
#include "tst_media_preview_loading.moc"

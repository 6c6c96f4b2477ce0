/*
 * Drives the local media manager with test sources, scripted permissions and a fake audio session,
 * and checks what that leaves behind in a playing pipeline. A test first scripts the fakes, then
 * runs one of the manager's tasks to its end with runTask, and then looks at the manager's
 * getters, at the calls the fakes recorded and at how many elements of a factory the pipeline
 * holds. The fakes are shared with the manager, so a change to them takes effect in its next call.
 * Stopping has two steps: stopStreams drops the streams at once, but stopped() must be awaited
 * before the pipeline is free of capture elements and can be torn down.
 */
#include "colour_bars.h"
#include "fake_audio_session.h"
#include "fake_permission_service.h"
#include "features/webrtc/media_source_factory.h"
#include "features/webrtc/media_stream.h"
#include "features/webrtc/media_stream_manager.h"
#include "features/webrtc/media_stream_track.h"
#include "log_capture.h"
#include "run_task.h"
#include "test_registry.h"
#include "test_settings.h"
#include "webrtc_test_peer.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {
// Compared character by character in refusedPermissions, once with the message of the thrown
// MediaTrackError and once as the end of the logged line. A change to the wording in the manager
// has to be made here too.
const auto kMicrophoneRefusedText = u"Unable to getUserMedia: NotAllowedError - 麦克风权限未授予"_s;
const auto kCameraRefusedText = u"Unable to getUserMedia: NotAllowedError - 摄像头权限未授予"_s;
// Given to the test sources as their capture size and expected back as the size of the decoded
// frames, so the two cannot drift apart.
constexpr QSize kManagerTestSize{320, 240};
} // namespace

// Test sources whose device list the test writes, or whose listing fails.
class ScriptedMediaSources : public MediaSourceFactory
{
public:
    // The capture mode stays the test one, so tracks still come from the base class's test
    // sources; only the device listing is replaced.
    ScriptedMediaSources()
        : MediaSourceFactory(Capture::test, kManagerTestSize)
    {
    }

    // Public, so that a test can rewrite the list between two listings. It starts as the built-in
    // one: two cameras and one microphone.
    QList<MediaDeviceInfo> devices = testDevices();
    std::optional<QString> failure;

    // A coroutine because of its co_return, so the throw below is stored in the task and comes out
    // where the task is awaited, not at the call. Both fields are read anew on each call.
    QCoro::Task<QList<MediaDeviceInfo>> enumerateDevices() const override
    {
        // The failure goes before the list: while it is set, the devices are not returned,
        // whatever they hold.
        if (failure) throw MediaTrackError(*failure);
        co_return devices;
    }
};

// Qt's meta-type system has to know both enums before they can be data columns in
// refusedPermissions_data and be read back with QFETCH.
Q_DECLARE_METATYPE(Permission)
Q_DECLARE_METATYPE(PermissionStatus)

// The local media of a call from test sources in a playing pipeline, with
// the system's permissions and audio session scripted. No navigator is
// mounted: a permission not yet granted goes to the system's prompt directly.
class TestMediaStreamManager : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test, and init and cleanup around each test
    // function, or around each data row where a test has them.
    void initTestCase();
    void init();
    void cleanup();

    void cameraSelection_data();
    void cameraSelection();
    void theSelectedCameraStaysUnlessAFrontOneComes();
    void devicesAreListedByKind();
    void aFailedListingKeepsTheLists();
    void streamsInCallOrder();
    void refusedPermissions_data();
    void refusedPermissions();
    void aRefusedCameraKeepsTheAudioStream();
    void togglesSwitchTheFirstTrack();
    void speakerChoice_data();
    void speakerChoice();
    void deactivatingRestoresTheAmbientSession();
    void stopStreamsTwiceLeavesNoCapture();
    void aNewAudioStreamStopsTheOldOne();
    void streamsStoppedDuringThePromptAreNotMade();
    void settingsChooseTheSources();
    void theSystemsDevicesAreListed();
    void theTestCameraSendsItsBarsAtTheCaptureRate();

private:
    // Reads m_pipeline, m_permissions, m_session and m_sources, so all four have to be set before
    // it is called.
    std::unique_ptr<MediaStreamManager> makeManager();

    QTemporaryDir m_settingsDir;
    // Declared ahead of m_manager, so that even without cleanup the manager, which works inside
    // this pipeline, is destroyed first.
    std::unique_ptr<WebRtcTestPipeline> m_pipeline;
    // Shared with the manager: the test scripts the very object that the manager asks.
    std::shared_ptr<FakePermissionService> m_permissions;
    std::shared_ptr<FakeAudioSession> m_session;
    std::shared_ptr<ScriptedMediaSources> m_sources;
    // Becomes null in the middle of streamsStoppedDuringThePromptAreNotMade, which must set it
    // again because cleanup uses it unchecked.
    std::unique_ptr<MediaStreamManager> m_manager;
};

void TestMediaStreamManager::initTestCase()
{
    useTestSettings(m_settingsDir.path(), u"tst_media_stream_manager"_s);
}

void TestMediaStreamManager::init()
{
    // New objects for each run, since the tests compare whole records, such as the list of prompts
    // or of session configurations, and these must start empty. The pipeline and the fakes come
    // before makeManager, which hands them over.
    m_pipeline = std::make_unique<WebRtcTestPipeline>();
    m_permissions = std::make_shared<FakePermissionService>();
    // With both permissions granted, a test that says nothing about them gets its streams without
    // a prompt. Tests of a refusal overwrite one entry before they create a stream.
    m_permissions->statuses[Permission::microphone] = PermissionStatus::granted;
    m_permissions->statuses[Permission::camera] = PermissionStatus::granted;
    m_session = std::make_shared<FakeAudioSession>();
    m_sources = std::make_shared<ScriptedMediaSources>();
    m_manager = makeManager();
}

void TestMediaStreamManager::cleanup()
{
    // stopStreams only starts the teardown of the capture elements. Waiting for stopped() lets it
    // finish while the manager and the pipeline still exist.
    m_manager->stopStreams();
    runTask(m_manager->stopped());
    // The manager goes before the pipeline whose element it was given.
    m_manager.reset();
    m_pipeline.reset();
}

std::unique_ptr<MediaStreamManager> TestMediaStreamManager::makeManager()
{
    // With async=false the fake sink does not hold up the pipeline's state change until a first
    // buffer arrives, so the output side can play before there is any sound.
    return std::make_unique<MediaStreamManager>(m_pipeline->element(),
                                                MediaStreamManager::Platform{.permissions = m_permissions,
                                                                             .audioSession = m_session,
                                                                             .sources = m_sources,
                                                                             .audioOutput = u"fakesink async=false"_s});
}

void TestMediaStreamManager::cameraSelection_data()
{
    // The cameras are labels in listing order. An empty "selected" stands for no camera at all,
    // and "front" is the answer of isFrontCamera after the listing.
    QTest::addColumn<QStringList>("cameras");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("front");

    // A label without a hint counts as front when it is the selected one, yet a label that names
    // the front beats it, even from second place. Upper case matches as well.
    QTest::newRow("a hintless camera, then one saying FRONT: the second, front")
        << QStringList{u"Integrated Webcam"_s, u"FRONT cam"_s} << u"FRONT cam"_s << true;
    QTest::newRow("only a rear camera: picked, not front") << QStringList{u"rear cam"_s} << u"rear cam"_s << false;
    // With nothing selected isFrontCamera still says true, so it cannot be used to tell whether a
    // camera exists.
    QTest::newRow("no camera counts as front") << QStringList{} << QString() << true;
    QTest::newRow("后置 is not front") << QStringList{u"后置摄像头"_s} << u"后置摄像头"_s << false;
    QTest::newRow("a hintless label counts as front") << QStringList{u"HD Webcam"_s} << u"HD Webcam"_s << true;
    // Neither label names the front, so the first of the two, "Back Camera", is taken, and its own
    // hint makes the answer false.
    QTest::newRow("back and environment are not front")
        << QStringList{u"Back Camera"_s, u"environment-facing"_s} << u"Back Camera"_s << false;
    // Two of the four labels carry a front hint, "front a" at index 0 and "User camera" at index
    // 2. The later one wins; "other" at index 3 comes after it but has no hint and changes
    // nothing.
    QTest::newRow("the last one facing the user wins")
        << QStringList{u"front a"_s, u"webcam"_s, u"User camera"_s, u"other"_s} << u"User camera"_s << true;
    QTest::newRow("the test sources' list")
        << QStringList{u"Front Camera"_s, u"rear cam"_s} << u"Front Camera"_s << true;
}

void TestMediaStreamManager::cameraSelection()
{
    QFETCH(QStringList, cameras);
    QFETCH(QString, selected);
    QFETCH(bool, front);
    m_sources->devices.clear();
    // Each id is derived from its label, so two cameras in a row differ in both fields.
    for (const QString &label : cameras)
        m_sources->devices.append({u"id-"_s + label, label, u"videoinput"_s});
    runTask(m_manager->enumerateDevices());
    // A missing selection is turned into an empty string, which lets one comparison serve the row
    // without cameras too.
    QCOMPARE(m_manager->selectedCamera() ? m_manager->selectedCamera()->label : QString(), selected);
    QCOMPARE(m_manager->isFrontCamera(), front);
}

void TestMediaStreamManager::theSelectedCameraStaysUnlessAFrontOneComes()
{
    // A single rear camera is selected for want of another, which gives the later listings a
    // selection that is not front.
    m_sources->devices = {{u"a"_s, u"rear cam"_s, u"videoinput"_s}};
    runTask(m_manager->enumerateDevices());
    // A later listing with another hintless camera first keeps the one in use.
    m_sources->devices = {{u"b"_s, u"Webcam"_s, u"videoinput"_s}};
    runTask(m_manager->enumerateDevices());
    // The selected camera is no longer in the second list, so the selection must not be looked up
    // in getDevices without allowing for a miss.
    QCOMPARE(m_manager->selectedCamera()->label, u"rear cam"_s);
    // The answer belongs to the selected camera: "Webcam" would count as front if it were chosen,
    // but "rear cam" still is the one in use.
    QVERIFY(!m_manager->isFrontCamera());
    // Unplugged, it stays selected; a front one replaces it.
    m_sources->devices = {{u"c"_s, u"Front"_s, u"videoinput"_s}};
    runTask(m_manager->enumerateDevices());
    QCOMPARE(m_manager->selectedCamera()->label, u"Front"_s);
}

void TestMediaStreamManager::devicesAreListedByKind()
{
    // The kinds are mixed on purpose: index 0 is the microphone, 1 and 4 are outputs, 3 is the
    // camera. Index 2 has a kind that none of the three lists takes, so it must not show up in any
    // of them.
    m_sources->devices = {{u"m"_s, u"Mic"_s, u"audioinput"_s},
                          {u"s"_s, u"Speakers"_s, u"audiooutput"_s},
                          {u"x"_s, u"Midi"_s, u"midi"_s},
                          {u"c"_s, u"Cam"_s, u"videoinput"_s},
                          {u"h"_s, u"Headset"_s, u"audiooutput"_s}};
    runTask(m_manager->enumerateDevices());
    QCOMPARE(m_manager->getDevices(MediaDeviceType::audioInput), QList<MediaDeviceInfo>{m_sources->devices.at(0)});
    // Both outputs are expected in listing order, although another two devices stand between them.
    // The parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(m_manager->getDevices(MediaDeviceType::audioOutput),
             (QList<MediaDeviceInfo>{m_sources->devices.at(1), m_sources->devices.at(4)}));
    QCOMPARE(m_manager->getDevices(MediaDeviceType::videoInput), QList<MediaDeviceInfo>{m_sources->devices.at(3)});

    // A new listing replaces the old one.
    m_sources->devices = {{u"c"_s, u"Cam"_s, u"videoinput"_s}};
    runTask(m_manager->enumerateDevices());
    QVERIFY(m_manager->getDevices(MediaDeviceType::audioInput).isEmpty());
    QVERIFY(m_manager->getDevices(MediaDeviceType::audioOutput).isEmpty());
}

void TestMediaStreamManager::aFailedListingKeepsTheLists()
{
    // A first good listing fills the lists, so that there is something for the failed one to keep.
    runTask(m_manager->enumerateDevices());
    LogCapture logs;
    m_sources->failure = u"the sound server is gone"_s;
    runTask(m_manager->enumerateDevices()); // never throws
    // The text of the sources' exception becomes the end of the manager's warning.
    QVERIFY2(logs.contains(u"Failed to enumerate devices: the sound server is gone"_s), qPrintable(logs.joined()));
    // Two cameras and one microphone are what testDevices gave the first listing; a failed listing
    // that cleared the lists first would leave 0 here.
    QCOMPARE(m_manager->getDevices(MediaDeviceType::videoInput).size(), 2);
    QCOMPARE(m_manager->getDevices(MediaDeviceType::audioInput).size(), 1);

    // Capture goes on without a device list, with a warning.
    m_sources->failure.reset();
    // An empty list is a success, unlike the failure above, so it does replace the kept
    // microphone. No listing is asked for here: createAudioStream makes one itself, and that is
    // where the warning comes from.
    m_sources->devices.clear();
    runTask(m_manager->createAudioStream());
    QVERIFY(logs.contains(u"[MediaStreamManager] No audio input devices found"_s));
}

void TestMediaStreamManager::streamsInCallOrder()
{
    // As the engine starts a video call: audio, the speaker, video.
    const std::shared_ptr<MediaStream> audio = runTask(m_manager->createAudioStream());
    // Ends the test on a null stream before the lines below use it.
    QVERIFY(audio);
    QCOMPARE(m_manager->localAudioStream(), audio);
    QCOMPARE(audio->audioTracks().size(), 1);
    QVERIFY(audio->videoTracks().isEmpty());
    QVERIFY(m_manager->isAudioEnabled());
    // The microphone runs through the echo canceller, whose probe lies before the speaker.
    QCOMPARE(m_pipeline->countElements("audiotestsrc"), 1);
    QCOMPARE(m_pipeline->countElements("webrtcdsp"), 1);
    QCOMPARE(m_pipeline->countElements("webrtcechoprobe"), 1);

    runTask(m_manager->setSpeakerOn(true));
    QVERIFY(m_manager->isSpeakerOn());
    // Comparing the whole list also shows that making the stream did not configure the session on
    // its own: the one entry comes from setSpeakerOn.
    QCOMPARE(m_session->configurations, QList{AudioSessionConfiguration::voiceCall(true)});
    QVERIFY(m_session->configurations.first().defaultToSpeaker);
    QCOMPARE(m_session->activations, QList{true});

    const std::shared_ptr<MediaStream> video = runTask(m_manager->createVideoStream());
    QCOMPARE(m_manager->localVideoStream(), video);
    QCOMPARE(video->videoTracks().size(), 1);
    QVERIFY(m_manager->isVideoEnabled());
    // Audio and video are two streams with one track each, not two tracks of one stream, so their
    // ids have to differ.
    QVERIFY(video->id() != audio->id());
    // The camera's preview runs before any connection sends it, in I420 at the capture size.
    const auto camera = video->videoTracks().first();
    QVERIFY(camera->isCapture());
    // Frames are decoded in the background, so the test polls until a few have come;
    // lastVideoFrame is read after that.
    QTRY_VERIFY(camera->decodedCount() > 3);
    const QVideoFrame preview = camera->lastVideoFrame();
    QCOMPARE(preview.size(), kManagerTestSize);
    QCOMPARE(preview.pixelFormat(), QVideoFrameFormat::Format_YUV420P);
    // Making the video stream must leave the running audio stream in place.
    QCOMPARE(m_manager->localAudioStream(), audio);
}

void TestMediaStreamManager::refusedPermissions_data()
{
    // "status" is what the system reports before the call and "promptAnswer" what the user answers
    // if asked. An empty "expected" means that the stream is made.
    QTest::addColumn<Permission>("permission");
    QTest::addColumn<PermissionStatus>("status");
    QTest::addColumn<PermissionStatus>("promptAnswer");
    QTest::addColumn<bool>("prompted");
    QTest::addColumn<QString>("expected");

    const auto microphone = Permission::microphone;
    const auto camera = Permission::camera;
    const auto denied = PermissionStatus::denied;
    const auto forGood = PermissionStatus::permanentlyDenied;
    QTest::newRow("microphone refused in the prompt")
        << microphone << denied << denied << true << kMicrophoneRefusedText;
    // The scripted answer is a grant on purpose: if the manager did prompt here, it would get its
    // stream and the row would fail.
    QTest::newRow("microphone denied for good: no prompt")
        << microphone << forGood << PermissionStatus::granted << false << kMicrophoneRefusedText;
    // A restricted status still leads to the prompt, but of its answers only a full grant opens
    // the microphone; "limited" ends with the same text as a denial.
    QTest::newRow("a limited answer is no grant")
        << microphone << PermissionStatus::restricted << PermissionStatus::limited << true << kMicrophoneRefusedText;
    QTest::newRow("camera refused in the prompt") << camera << denied << denied << true << kCameraRefusedText;
    QTest::newRow("camera granted in the prompt") << camera << denied << PermissionStatus::granted << true << QString();
}

void TestMediaStreamManager::refusedPermissions()
{
    QFETCH(Permission, permission);
    QFETCH(PermissionStatus, status);
    QFETCH(PermissionStatus, promptAnswer);
    QFETCH(bool, prompted);
    QFETCH(QString, expected);
    // init granted both permissions, so only the one under test is changed, and a refusal can come
    // from no other.
    m_permissions->statuses[permission] = status;
    m_permissions->requestAnswers[permission] = promptAnswer;
    const bool microphone = permission == Permission::microphone;

    LogCapture logs;
    QString failure;
    try {
        // runTask passes on the exception stored in the task. An error of another type is not
        // caught here and fails the test.
        runTask(microphone ? m_manager->createAudioStream() : m_manager->createVideoStream());
    } catch (const MediaTrackError &error) {
        failure = error.message();
    }
    QCOMPARE(failure, expected);
    // The exact list shows two things: whether a prompt came up, and that it asked for this
    // permission once and for no other.
    QCOMPARE(m_permissions->requests, prompted ? QList{permission} : QList<Permission>{});
    const auto stream = microphone ? m_manager->localAudioStream() : m_manager->localVideoStream();
    QCOMPARE(stream != nullptr, expected.isEmpty());
    // A refusal has to come before any capture element is built: the count of the source is 0
    // then, and 1 in the row that ends with a grant.
    QCOMPARE(m_pipeline->countElements(microphone ? "audiotestsrc" : "videotestsrc"), expected.isEmpty() ? 1 : 0);
    if (expected.isEmpty()) return;
    const QString logged = (microphone ? u"[MediaStreamManager] Failed to create audio stream: "_s
                                       : u"[MediaStreamManager] Failed to create video stream: "_s) +
                           expected;
    QVERIFY2(logs.contains(logged), qPrintable(logs.joined()));
}

void TestMediaStreamManager::aRefusedCameraKeepsTheAudioStream()
{
    // The refusal is set before either stream is made, yet the microphone has its own permission
    // and is not affected by it.
    m_permissions->statuses[Permission::camera] = PermissionStatus::denied;
    const auto audio = runTask(m_manager->createAudioStream());
    // The failure of the video has to reach the caller as an exception; the checks after it show
    // that it did not take the audio down with it.
    QVERIFY_THROWS_EXCEPTION(MediaTrackError, runTask(m_manager->createVideoStream()));
    QCOMPARE(m_manager->localAudioStream(), audio);
    QVERIFY(!m_manager->localVideoStream());
    QCOMPARE(m_pipeline->countElements("audiotestsrc"), 1);
    QVERIFY(m_manager->isAudioEnabled());
}

void TestMediaStreamManager::togglesSwitchTheFirstTrack()
{
    // Before any stream a toggle changes nothing.
    m_manager->toggleAudio();
    m_manager->toggleVideo();
    // Both flags start as true although there is no stream, so they say what is wanted and not
    // that something is being captured.
    QVERIFY(m_manager->isAudioEnabled());
    QVERIFY(m_manager->isVideoEnabled());

    const auto audio = runTask(m_manager->createAudioStream());
    const auto video = runTask(m_manager->createVideoStream());
    m_manager->toggleAudio();
    QVERIFY(!m_manager->isAudioEnabled());
    // The flag and the track must agree: the manager's answer alone would not show that the sound
    // has really been cut.
    QVERIFY(!audio->audioTracks().first()->enabled());
    QVERIFY(m_manager->isVideoEnabled());
    m_manager->toggleVideo();
    QVERIFY(!m_manager->isVideoEnabled());
    QVERIFY(!video->videoTracks().first()->enabled());
    m_manager->toggleAudio();
    QVERIFY(m_manager->isAudioEnabled());

    // A new stream starts enabled again.
    runTask(m_manager->createVideoStream());
    // The video was switched off above, so a flag carried over from the old stream would be false
    // here.
    QVERIFY(m_manager->isVideoEnabled());
}

void TestMediaStreamManager::speakerChoice_data()
{
    QTest::addColumn<bool>("withAudio");
    QTest::addColumn<bool>("on");
    // An empty optional lets the session accept the call; a text makes it fail with that text,
    // which then ends the expected warning.
    QTest::addColumn<std::optional<QString>>("failure");
    QTest::addColumn<QString>("warning");

    QTest::newRow("earpiece without a call: only the flag") << false << false << std::optional<QString>() << QString();
    QTest::newRow("earpiece during a call") << true << false << std::optional<QString>() << QString();
    QTest::newRow("the session refuses the speaker")
        << true << true << std::optional(u"busy"_s) << u"Failed to set speaker output: busy"_s;
    QTest::newRow("the session refuses the earpiece")
        << true << false << std::optional(u"busy"_s) << u"Failed to set earpiece output: busy"_s;
}

void TestMediaStreamManager::speakerChoice()
{
    QFETCH(bool, withAudio);
    QFETCH(bool, on);
    QFETCH(std::optional<QString>, failure);
    QFETCH(QString, warning);
    // The stream is made before the failure is set, so that the failure can hit nothing but the
    // choice of the speaker.
    if (withAudio) runTask(m_manager->createAudioStream());
    m_session->failure = failure;

    LogCapture logs;
    runTask(m_manager->setSpeakerOn(on)); // never throws
    // The flag follows the user's choice even when the session refuses it or there is no call.
    QCOMPARE(m_manager->isSpeakerOn(), on);
    if (!warning.isEmpty()) QVERIFY2(logs.contains(warning), qPrintable(logs.joined()));
    // The session changes just when there is a call and no failure. With audio and "busy", for
    // example, this is false, and both records must be empty: a refused configuration is not
    // followed by an activation.
    const bool configured = withAudio && !failure;
    QCOMPARE(m_session->configurations,
             configured ? QList{AudioSessionConfiguration::voiceCall(on)} : QList<AudioSessionConfiguration>{});
    QCOMPARE(m_session->activations, configured ? QList{true} : QList<bool>{});
}

void TestMediaStreamManager::deactivatingRestoresTheAmbientSession()
{
    runTask(m_manager->createAudioStream());
    runTask(m_manager->setSpeakerOn(true));
    runTask(m_manager->deactivateAudioSession());
    // The true comes from setSpeakerOn, the false from the deactivation, so the session is
    // switched off once.
    QCOMPARE(m_session->activations, (QList{true, false}));
    QCOMPARE(m_session->configurations.last(), AudioSessionConfiguration::ambientSession());
    QCOMPARE(m_session->configurations.last().category, AudioSessionConfiguration::Category::ambient);

    LogCapture logs;
    // Set after the good deactivation, so that the records checked above are not disturbed.
    m_session->failure = u"no session"_s;
    runTask(m_manager->deactivateAudioSession()); // never throws
    QVERIFY(logs.contains(u"[MediaStreamManager] Failed to deactivate audio session: no session"_s));
}

void TestMediaStreamManager::stopStreamsTwiceLeavesNoCapture()
{
    runTask(m_manager->createAudioStream());
    runTask(m_manager->createVideoStream());
    runTask(m_manager->enumerateDevices());
    // Gives the flags a value that differs from their starting one; otherwise the check after the
    // stop could not tell kept from reset.
    m_manager->toggleVideo();
    runTask(m_manager->setSpeakerOn(false));

    m_manager->stopStreams();
    // The second call finds nothing to stop and must be harmless, since more than one path may end
    // a call.
    m_manager->stopStreams();
    // The streams are gone as soon as stopStreams returns, before the elements are.
    QVERIFY(!m_manager->localAudioStream());
    QVERIFY(!m_manager->localVideoStream());
    // The elements are taken down after the call has returned, so counting them before this wait
    // could still find some.
    runTask(m_manager->stopped());
    // The encoders and the echo canceller are counted along with the sources, because they belong
    // to the capture branches and have to go with them.
    for (const char *factory : {"audiotestsrc", "videotestsrc", "webrtcdsp", "vp8enc", "opusenc"})
        QVERIFY2(m_pipeline->countElements(factory) == 0, factory);
    // The flags, the speaker choice and the devices stay.
    QVERIFY(!m_manager->isVideoEnabled());
    QVERIFY(!m_manager->isSpeakerOn());
    QCOMPARE(m_manager->selectedCamera()->label, u"Front Camera"_s);
    // The speaker (and its probe) stay for the next call's microphone.
    QCOMPARE(m_pipeline->countElements("webrtcechoprobe"), 1);
    // The new microphone has to start with the probe that stayed; a failure would come out of
    // runTask here.
    runTask(m_manager->createAudioStream());
    QCOMPARE(m_pipeline->countElements("audiotestsrc"), 1);
}

void TestMediaStreamManager::aNewAudioStreamStopsTheOldOne()
{
    const auto first = runTask(m_manager->createAudioStream());
    std::shared_ptr<MediaStream> second;
    try {
        // Left running, the old microphone would also keep the echo probe the new one needs.
        second = runTask(m_manager->createAudioStream());
    } catch (const MediaTrackError &error) {
        QFAIL(qPrintable(error.message()));
    }
    QVERIFY(first != second);
    QCOMPARE(m_manager->localAudioStream(), second);
    // There is no wait for stopped() here, so the old capture must be gone by the time the new
    // stream is handed over, not at some later point.
    QCOMPARE(m_pipeline->countElements("audiotestsrc"), 1);
    QCOMPARE(m_pipeline->countElements("webrtcdsp"), 1);
    const auto firstVideo = runTask(m_manager->createVideoStream());
    runTask(m_manager->createVideoStream());
    QCOMPARE(m_pipeline->countElements("videotestsrc"), 1);
    QVERIFY(firstVideo != m_manager->localVideoStream());
}

void TestMediaStreamManager::streamsStoppedDuringThePromptAreNotMade()
{
    // The call ends while the system's prompt is open.
    m_permissions->statuses[Permission::microphone] = PermissionStatus::denied;
    m_permissions->requestAnswers[Permission::microphone] = PermissionStatus::granted;
    // Runs while the manager is waiting for the answer. After the wait it has to notice that it
    // was stopped and must not build the microphone.
    m_permissions->onRequest = [this](Permission) { m_manager->stopStreams(); };
    QVERIFY_THROWS_EXCEPTION(MediaTrackError, runTask(m_manager->createAudioStream()));
    QVERIFY(!m_manager->localAudioStream());
    QCOMPARE(m_pipeline->countElements("audiotestsrc"), 0);

    // The manager goes while the prompt is open.
    m_permissions->statuses[Permission::microphone] = PermissionStatus::denied;
    m_permissions->onRequest = [this](Permission) { m_manager.reset(); };
    // The task outlives the manager that started it. When it goes on it may not touch the
    // manager's members, and it still has to end with an error so that its caller is not left
    // waiting.
    QVERIFY_THROWS_EXCEPTION(MediaTrackError, runTask(m_manager->createAudioStream()));
    QVERIFY(!m_manager);
    QCOMPARE(m_pipeline->countElements("audiotestsrc"), 0);
    // cleanup stops the streams of m_manager without a null check.
    m_manager = makeManager();
}

void TestMediaStreamManager::settingsChooseTheSources()
{
    QSettings settings(m_settingsDir.filePath(u"sources.ini"_s), QSettings::IniFormat);
    // The file does not exist yet, so these two lines pin the defaults: real devices at 1280x720.
    QCOMPARE(MediaSourceFactory::fromSettings(settings)->capture(), MediaSourceFactory::Capture::devices);
    QCOMPARE(MediaSourceFactory::fromSettings(settings)->videoSize(), QSize(1280, 720));
    settings.setValue(u"calls/captureSource"_s, u"test"_s);
    settings.setValue(u"calls/testVideoSize"_s, u"640x480"_s);
    // Made after both values are written, because a factory takes its settings when it is created.
    const auto test = MediaSourceFactory::fromSettings(settings);
    QCOMPARE(test->capture(), MediaSourceFactory::Capture::test);
    QCOMPARE(test->videoSize(), QSize(640, 480));
    QCOMPARE(runTask(test->enumerateDevices()), MediaSourceFactory::testDevices());
    QStringList labels;
    for (const MediaDeviceInfo &device : MediaSourceFactory::testDevices())
        labels << device.label + u':' + device.kind;
    QCOMPARE(labels,
             (QStringList{u"Front Camera:videoinput"_s, u"rear cam:videoinput"_s, u"Test Microphone:audioinput"_s}));
    // A size that does not read falls back to the camera's.
    settings.setValue(u"calls/testVideoSize"_s, u"big"_s);
    // The test source is still chosen here, so the fallback is the same 1280x720 for it as for a
    // real camera.
    QCOMPARE(MediaSourceFactory::fromSettings(settings)->videoSize(), QSize(1280, 720));
}

void TestMediaStreamManager::theSystemsDevicesAreListed()
{
    // Whatever this machine has (often nothing): each of a known kind, with a name.
    const MediaSourceFactory system(MediaSourceFactory::Capture::devices);
    const QList<MediaDeviceInfo> devices = runTask(system.enumerateDevices());
    for (const MediaDeviceInfo &device : devices) {
        // These are the three kinds by which the manager sorts its lists; a device of another kind
        // would be lost there without a word.
        QVERIFY2(QStringList({u"audioinput"_s, u"audiooutput"_s, u"videoinput"_s}).contains(device.kind),
                 qPrintable(device.kind));
        QVERIFY(!device.label.isEmpty() && !device.deviceId.isEmpty());
    }
}

// The test camera draws its colour bars once and sends them again, live,
// at the capture's rate (not as fast as the pipeline takes them), in the
// capture's size.
void TestMediaStreamManager::theTestCameraSendsItsBarsAtTheCaptureRate()
{
    const std::shared_ptr<MediaStream> video = runTask(m_manager->createVideoStream());
    const auto camera = video->videoTracks().first();
    // Waits until the camera is running, so that its start does not count in the measured second.
    QTRY_VERIFY(camera->decodedCount() > 3);
    const qint64 before = camera->decodedCount();
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(1000);
    // Divides by the time that really passed, since qWait may take longer than asked. For example,
    // 30 more frames in 1005 ms give 30 * 1000 / 1005, about 29.9 a second.
    const double rate = double(camera->decodedCount() - before) * 1000.0 / double(clock.elapsed());
    // The upper bound catches a source that pushes its one picture without pacing; the lower one
    // catches a picture that is sent too seldom. The room between them allows for a busy machine.
    QVERIFY2(rate > 15 && rate < 33, qPrintable(QString::number(rate)));
    const QVideoFrame picture = camera->lastVideoFrame();
    QCOMPARE(picture.size(), kManagerTestSize);
    // This is a repeated picture, not the first one, so it shows that sending it again leaves its
    // contents whole.
    QVERIFY(showsTestColourBars(picture));
}

BREVANT_TEST_GUILESS_MAIN(TestMediaStreamManager)
#include "tst_media_stream_manager.moc"

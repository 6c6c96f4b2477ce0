#include "app/app_startup.h"
#include "features/chat/message_sound_service.h"
#include "log_capture.h"
#include "process_memory.h"
#include "run_task.h"
#include "test_registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Steps that write their names into one log, in the order they run.
struct RecordedStartup
{
    QStringList log;
    bool mediaPreview = false;
    bool failMediaEngine = false;
    QString failingStep;

    AppStartupSteps steps()
    {
        AppStartupSteps steps;
        const auto record = [this](const QString &name) { log.append(name); };
        const auto awaited = [this](const QString &name) {
            return [this, name]() -> QCoro::Task<> {
                log.append(name);
                if (name == failingStep) throw std::runtime_error("refused");
                co_return;
            };
        };
        steps.registerGeoWebViewWindows = [record] { record(u"geo"_s); };
        steps.runMediaPreviewWindowIfNeeded = [this]() -> QCoro::Task<bool> {
            log.append(u"mediaPreview?"_s);
            co_return mediaPreview;
        };
        steps.prepareRootView = [record] { record(u"prepare"_s); };
        steps.initializeMediaEngine = [this] {
            log.append(u"mpv"_s);
            if (failMediaEngine) throw std::runtime_error("libmpv refused");
        };
        steps.ensureCacheDirectoryExists = awaited(u"cache"_s);
        steps.initializeWindowManager = awaited(u"window"_s);
        steps.preventClose = awaited(u"preventClose"_s);
        steps.initTray = awaited(u"tray"_s);
        steps.initApiService = awaited(u"api"_s);
        steps.initEncryption = awaited(u"encryption"_s);
        steps.loadClientConfig = [record] { record(u"clientConfig"_s); };
        steps.initializeMedia = [record] { record(u"media"_s); };
        steps.initializeMessageSound = [record] { record(u"messageSound"_s); };
        steps.showRootView = [record] { record(u"rootView"_s); };
        steps.mediaInitializationDelay = 30ms;
        return steps;
    }
};

const QStringList kFullStart{u"geo"_s,          u"mediaPreview?"_s, u"prepare"_s, u"mpv"_s,         u"cache"_s,
                             u"window"_s,       u"preventClose"_s,  u"tray"_s,    u"api"_s,         u"encryption"_s,
                             u"clientConfig"_s, u"rootView"_s,      u"media"_s,   u"messageSound"_s};
} // namespace

// The order of the process's first steps, what a failing step leaves, and
// the media-preview window that stops the client's own start.
class TestAppStartup : public QObject
{
    Q_OBJECT

private slots:
    void runsTheStepsInOrder();
    void aFailingStepIsLoggedAndStartUpGoesOn_data();
    void aFailingStepIsLoggedAndStartUpGoesOn();
    void aMediaPreviewWindowStopsTheClientsStart();
    void mediaStartsOnlyAfterItsDelay();
    void mediaStepsLoadNoMediaLibrary();
    void rootViewCompiledAhead();
    void makesTheCacheFolders();
    void aCacheFolderThatCannotBeMadeIsLogged();
};

void TestAppStartup::runsTheStepsInOrder()
{
    RecordedStartup startup;
    QObject context;
    runTask(AppStartup::run(startup.steps(), &context));
    // The media start waits for its delay: the root view is already up.
    QCOMPARE(startup.log, kFullStart.mid(0, kFullStart.size() - 2));
    QTRY_COMPARE(startup.log, kFullStart);
}

void TestAppStartup::aFailingStepIsLoggedAndStartUpGoesOn_data()
{
    QTest::addColumn<QString>("failingStep");
    QTest::addColumn<QString>("logLine");

    QTest::newRow("libmpv") << u"mpv"_s << u"[ERROR] [MyApp] Failed to initialise the media library: libmpv refused"_s;
    QTest::newRow("window manager") << u"window"_s << u"[ERROR] [MyApp] Window manager initialisation failed"_s;
    QTest::newRow("REST client") << u"api"_s << u"[ERROR] [MyApp] REST client initialisation failed"_s;
    QTest::newRow("encryption") << u"encryption"_s << u"[ERROR] [MyApp] Encryption initialisation failed"_s;
}

void TestAppStartup::aFailingStepIsLoggedAndStartUpGoesOn()
{
    QFETCH(QString, failingStep);
    QFETCH(QString, logLine);
    RecordedStartup startup;
    startup.failMediaEngine = failingStep == u"mpv"_s;
    startup.failingStep = failingStep;
    LogCapture logs;
    QObject context;
    runTask(AppStartup::run(startup.steps(), &context));
    QTRY_COMPARE(startup.log, kFullStart);
    QVERIFY2(logs.contains(logLine), qPrintable(logs.joined()));
}

void TestAppStartup::aMediaPreviewWindowStopsTheClientsStart()
{
    RecordedStartup startup;
    startup.mediaPreview = true;
    AppStartupSteps steps = startup.steps();
    steps.mediaInitializationDelay = 0ms;
    QObject context;
    runTask(AppStartup::run(std::move(steps), &context));
    QCoreApplication::processEvents(); // a media start due now would run here
    // No tray, no services, no root view (and so no provider).
    QCOMPARE(startup.log, (QStringList{u"geo"_s, u"mediaPreview?"_s}));
}

void TestAppStartup::mediaStartsOnlyAfterItsDelay()
{
    RecordedStartup startup;
    AppStartupSteps steps = startup.steps();
    steps.mediaInitializationDelay = 400ms;
    QObject context;
    QElapsedTimer clock;
    clock.start();
    runTask(AppStartup::run(std::move(steps), &context));
    QVERIFY(!startup.log.contains(u"media"_s));
    QTRY_VERIFY(startup.log.contains(u"messageSound"_s));
    QVERIFY(clock.elapsed() >= 360);
}

// The root view's QML and its first page's are compiled on the loader thread
// while the steps before the root view run, and the engine keeps them for it.
void TestAppStartup::rootViewCompiledAhead()
{
    QQmlApplicationEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    const QList<QUrl> sources = AppStartup::rootViewSources();
    QCOMPARE(sources.size(), 2);

    QObject *prepared = AppStartup::prepareInBackground(engine, sources);
    const QList<QQmlComponent *> components = prepared->findChildren<QQmlComponent *>();
    QCOMPARE(components.size(), sources.size());
    for (QQmlComponent *component : components) {
        QVERIFY(sources.contains(component->url()));
        // Not compiled on this thread: the call returned before the work.
        QVERIFY2(component->isLoading(), qPrintable(component->url().toString()));
    }
    QTRY_VERIFY(std::all_of(components.cbegin(), components.cend(),
                            [](const QQmlComponent *component) { return !component->isLoading(); }));
    for (QQmlComponent *component : components)
        QVERIFY2(component->isReady(), qPrintable(component->errorString()));
    // Asked again, each file is there at once: its load only creates objects.
    for (const QUrl &source : sources) {
        QQmlComponent again(&engine, source, QQmlComponent::Asynchronous);
        QVERIFY2(again.isReady(), qPrintable(source.toString()));
    }
    delete prepared;

    // The process's step prepares the same files in its engine.
    QQmlApplicationEngine processEngine;
    processEngine.addImportPath(u"qrc:/"_s);
    AppStartup::processSteps(processEngine, {}).prepareRootView();
    QList<QUrl> preparing;
    for (const QQmlComponent *component : processEngine.findChildren<QQmlComponent *>())
        preparing.append(component->url());
    QCOMPARE(preparing, sources);
}

// The process's own media steps prepare the sound player and the recorder
// without mapping libmpv or GStreamer: their codecs come with the first use.
void TestAppStartup::mediaStepsLoadNoMediaLibrary()
{
    QQmlApplicationEngine engine;
    const AppStartupSteps steps = AppStartup::processSteps(engine, {});
    steps.initializeMediaEngine();
    steps.initializeMedia();
    steps.initializeMessageSound();
    QVERIFY(MessageSoundService::instance().isInitialized());
    QVERIFY(!ProcessMemory::mapsFile("libmpv.so"));
    QVERIFY(!ProcessMemory::mapsFile("libgstreamer-1.0.so"));
}

void TestAppStartup::makesTheCacheFolders()
{
    QTemporaryDir root;
    const QString cache = root.filePath(u"a/b/cache"_s);
    runTask(AppStartup::ensureCacheDirectoryExists(cache));
    QVERIFY(QDir(cache + u"/cacheimage"_s).exists());
    // A second start finds both and changes nothing.
    LogCapture logs;
    runTask(AppStartup::ensureCacheDirectoryExists(cache));
    QVERIFY(logs.lines().isEmpty());
}

void TestAppStartup::aCacheFolderThatCannotBeMadeIsLogged()
{
    QTemporaryDir root;
    const QString blocked = root.filePath(u"cache"_s);
    QFile file(blocked);
    QVERIFY(file.open(QIODevice::WriteOnly)); // a file where the folder should be
    file.close();
    LogCapture logs;
    runTask(AppStartup::ensureCacheDirectoryExists(blocked));
    QVERIFY2(logs.contains(u"[WARNING] [Main] Failed to create cache directory: "_s), qPrintable(logs.joined()));
}

BREVANT_TEST_GUILESS_MAIN(TestAppStartup)
#include "tst_app_startup.moc"

#include "build_paths.h"
#include "core/api/api_service.h"
#include "core/api/auth_api.h"
#include "core/utils/crypto/encryption_manager.h"
#include "core/utils/device_service.h"
#include "core/utils/storage_service.h"
#include "percentile.h"
#include "platform/keychain_secure_store.h"
#include "run_task.h"
#include "startup_probe.h"
#include "test_registry.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <memory>
#include <sched.h>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
QString startupClient()
{
    return fromTestExecutableFolder(QStringLiteral(BREVANT_EXECUTABLE));
}
QString bareWindow()
{
    return qEnvironmentVariable("BREVANT_BENCH_BARE", fromTestExecutableFolder(QStringLiteral(BREVANT_BARE_WINDOW)));
}
QString startupDemoServer()
{
    return fromTestExecutableFolder(QStringLiteral(BREVANT_DEMO_SERVER));
}
constexpr auto kStartupDemoAccount = "demo@brevant.test";
constexpr auto kStartupDemoPassword = "Demo-2026";

// BREVANT_BENCH_FULL=1: five pairs, memory at +10 s and a minute of idling
// each; otherwise one short pair that walks the same path under ctest.
// BREVANT_BENCH_PAIRS, BREVANT_BENCH_IDLE_SECONDS and BREVANT_BENCH_CORE
// (the measured programs' core; default: the last one this process may use)
// override; BREVANT_BENCH_CLIENT starts another build of the client (a copy
// kept beside this one, to compare two builds in one series);
// BREVANT_BENCH_BEFORE_CLIENT adds that build to every pair, started before
// the client, each reported on its own against the same bare window.
// BREVANT_BENCH_BARE starts another floor in place of the bare window, such as
// brevant-bare-window-cjk beside it, which also shows the sign-in page's
// Chinese texts: the client against a floor that pays for the same script.
// BREVANT_BENCH_SHADERS=warm: each program keeps the graphics driver's shader
// cache from one unmeasured start before the pairs, as every start after a
// machine's first does; by default each start compiles its shaders afresh.
struct StartupSettings
{
    int pairs = 1;
    bool warmShaders = false;
    std::chrono::milliseconds memoryMark{10'000};
    std::chrono::milliseconds idlePeriod{5'000};
    int core = -1;
};

StartupSettings startupSettings()
{
    StartupSettings settings;
    if (qEnvironmentVariableIntValue("BREVANT_BENCH_FULL") == 1) {
        settings.pairs = 5;
        settings.idlePeriod = std::chrono::seconds(60);
    }
    if (const int pairs = qEnvironmentVariableIntValue("BREVANT_BENCH_PAIRS"); pairs > 0) settings.pairs = pairs;
    settings.warmShaders = qEnvironmentVariable("BREVANT_BENCH_SHADERS") == "warm"_L1;
    if (qEnvironmentVariableIsSet("BREVANT_BENCH_IDLE_SECONDS"))
        settings.idlePeriod = std::chrono::seconds(qEnvironmentVariableIntValue("BREVANT_BENCH_IDLE_SECONDS"));
    bool ok = false;
    settings.core = qEnvironmentVariableIntValue("BREVANT_BENCH_CORE", &ok);
    if (!ok) {
        cpu_set_t set;
        CPU_ZERO(&set);
        sched_getaffinity(0, sizeof set, &set);
        for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
            if (!CPU_ISSET(cpu, &set)) continue;
            settings.core = cpu;
            break;
        }
    }
    return settings;
}

QString loadAverage()
{
    QFile file(u"/proc/loadavg"_s);
    if (!file.open(QIODevice::ReadOnly)) return u"?"_s;
    return QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' '));
}

// A home of its own for one start: settings, cache and data folders.
QProcessEnvironment environmentIn(const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, home);
    environment.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
    environment.insert(u"XDG_DATA_HOME"_s, home + u"/.local/share"_s);
    environment.insert(u"XDG_CACHE_HOME"_s, home + u"/.cache"_s);
    environment.remove(u"QT_QPA_PLATFORM"_s);
    return environment;
}

QString settingsFileIn(const QString &home)
{
    return home + u"/.config/Brevant/Brevant.conf"_s;
}

quint16 freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

QString figure(double value, int decimals = 0)
{
    return value < 0 ? u"-"_s : QString::number(value, 'f', decimals);
}

QString spread(QList<double> values, int decimals = 2)
{
    return u"%1 / %2 / %3"_s.arg(figure(percentile(values, 0), decimals), figure(percentile(values, 0.5), decimals),
                                 figure(percentile(values, 1), decimals));
}

// The demo server as a program of its own on a free loopback port, pinned
// away from the measured core.
class StartupDemoServer
{
public:
    explicit StartupDemoServer(int avoidCore)
    {
        m_port = freeLoopbackPort();
        m_process.setProgram(startupDemoServer());
        m_process.setArguments({QString::number(m_port)});
        m_process.setChildProcessModifier([avoidCore] {
            cpu_set_t set;
            sched_getaffinity(0, sizeof set, &set);
            if (CPU_COUNT(&set) > 1 && avoidCore >= 0) CPU_CLR(avoidCore, &set);
            sched_setaffinity(0, sizeof set, &set);
        });
        m_process.start();
    }
    ~StartupDemoServer()
    {
        if (m_process.state() == QProcess::NotRunning) return;
        ::kill(pid_t(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(5000)) m_process.kill();
        m_process.waitForFinished();
    }

    // The server says so on its output once it listens. It makes its pictures
    // and sample media first, over a second on an idle core, and under ctest it
    // shares the cores with other tests: the deadline is generous. On failure
    // its error output is passed on.
    bool waitUntilListening()
    {
        QDeadlineTimer deadline(std::chrono::seconds(60));
        QByteArray output;
        while (!output.contains("listening on")) {
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning ||
                (!m_process.waitForReadyRead(int(deadline.remainingTime())) && !m_process.bytesAvailable())) {
                qWarning().noquote() << "demo server:" << m_process.readAllStandardError();
                return false;
            }
            output += m_process.readAllStandardOutput();
        }
        return true;
    }
    QString host() const { return u"127.0.0.1:%1"_s.arg(m_port); }

private:
    quint16 m_port = 0;
    QProcess m_process;
};

// Signs the demo account in through the client's own REST stack, leaving in
// `home` and the session's keyring what a sign-in leaves: the stored session.
bool signInTo(const QString &host, const QString &home)
{
    StorageService storage(std::make_unique<QSettings>(settingsFileIn(home), QSettings::IniFormat));
    storage.setString(u"serverHost"_s, host);
    storage.setBool(u"serverUseHttps"_s, false);
    auto secure = std::make_shared<KeychainSecureStore>();
    EncryptionManager encryption(secure);
    ApiService api(storage, secure, encryption);
    if (!api.updateHost(host, false)) return false;
    AuthApi auth(api, encryption, storage);
    DeviceService device(storage);
    try {
        runTask(auth.login(QString::fromLatin1(kStartupDemoAccount), QString::fromLatin1(kStartupDemoPassword),
                           device.getDeviceInfo()));
    } catch (const std::exception &error) {
        qWarning("bench_startup: the demo sign-in failed: %s", error.what());
        return false;
    }
    return encryption.keysReady();
}
} // namespace

// The built client's start beside a bare Qt Quick window's (the same Qt, one
// window of the same size with a line of text: brevant-bare-window), under
// X, alternating, each alone on one core with a fresh home:
// - the sign-in page (nothing stored), and
// - the home page with its lists (a stored session on the demo server).
// For each start: when its window was mapped, its first frame with content,
// the frame from which on it shows its settled page, resident and
// proportional memory at +10 s, then the CPU time, the wake-ups (times a
// thread was put on the CPU) and the frames of a minute of idling. The
// ratios compare each client start with the bare window started next to it;
// the settled page is set against the bare window's first frame.
// Run: BREVANT_BENCH_FULL=1 bench_startup, from a core set that leaves the
// measured core to the programs (e.g. taskset -c 2-7 with BREVANT_BENCH_CORE=7
// and the X server elsewhere); read the lines it prints. By hand, run it in a
// D-Bus session whose keyring is unlocked, as scripts/test does: the home
// page's stored session goes to the keychain, and a locked keyring waits on a
// password prompt that never comes.
class BenchStartup : public QObject
{
    Q_OBJECT

public:
    // Five pairs with a minute of idling each outlast Qt Test's five minutes a function.
    static void initMain()
    {
        if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT")) qputenv("QTEST_FUNCTION_TIMEOUT", "3600000");
    }

private slots:
    void initTestCase();
    void signInPage();
    void homePage();

private:
    // `prepareHome` fills each client start's fresh home.
    void comparePairs(const char *page, const std::function<void(const QString &home)> &prepareHome);

    StartupSettings m_settings;
};

void BenchStartup::initTestCase()
{
    if (QGuiApplication::platformName() != "xcb"_L1) QSKIP("needs an X display (the \"gui\" label provides one)");
    m_settings = startupSettings();
}

void BenchStartup::signInPage()
{
    comparePairs("sign-in page", [](const QString &) {});
}

void BenchStartup::homePage()
{
    StartupDemoServer server(m_settings.core);
    QVERIFY2(server.waitUntilListening(), "the demo server did not start");
    QTemporaryDir stored;
    QVERIFY(signInTo(server.host(), stored.path()));
    comparePairs("home page", [&stored](const QString &home) {
        QVERIFY(QDir().mkpath(home + u"/.config/Brevant"_s));
        QVERIFY(QFile::copy(settingsFileIn(stored.path()), settingsFileIn(home)));
    });
}

// The figures of one program across the pairs, each against its pair's bare window.
struct StartupSeries
{
    QString label;
    QString program;
    QList<double> mapped, firstFrame, settled, resident, proportional;
    QList<double> settledMs, proportionalMiB, splashToNextPage;
    QList<double> idleCpu, wakeups, mainWakeups, idleFrames;
    QMap<QString, QList<double>> residentMiBByKind;

    void add(const StartupFigures &client, const StartupFigures &bare)
    {
        for (auto kind = client.residentKiBByKind.cbegin(); kind != client.residentKiBByKind.cend(); ++kind)
            residentMiBByKind[kind.key()].append(double(kind.value()) / 1024);
        mapped.append(client.mappedMs / bare.mappedMs);
        firstFrame.append(client.firstFrameMs / bare.firstFrameMs);
        settled.append(client.settledMs / bare.firstFrameMs);
        resident.append(double(client.residentKiB) / double(bare.residentKiB));
        proportional.append(double(client.proportionalKiB) / double(bare.proportionalKiB));
        settledMs.append(client.settledMs);
        proportionalMiB.append(double(client.proportionalKiB) / 1024);
        splashToNextPage.append(client.splashToNextPageMs);
        idleCpu.append(client.idleCpuSecondsPerMinute);
        wakeups.append(client.wakeupsPerMinute);
        mainWakeups.append(client.mainThreadWakeupsPerMinute);
        idleFrames.append(client.idleFramesPerMinute);
    }
};

void BenchStartup::comparePairs(const char *page, const std::function<void(const QString &home)> &prepareHome)
{
    const QString loadBefore = loadAverage();
    QList<StartupSeries> clients;
    if (const QString before = qEnvironmentVariable("BREVANT_BENCH_BEFORE_CLIENT"); !before.isEmpty())
        clients.append(StartupSeries{.label = u"before"_s, .program = before});
    clients.append(
        StartupSeries{.label = u"client"_s, .program = qEnvironmentVariable("BREVANT_BENCH_CLIENT", startupClient())});
    QList<double> bareFirstFrameMs, bareProportionalMiB, bareIdleCpu, bareWakeups;
    QMap<QString, QList<double>> bareResidentMiBByKind;
    // The driver's shader cache of each program, outside its fresh home.
    std::vector<std::unique_ptr<QTemporaryDir>> clientShaders;
    for (qsizetype i = 0; i < clients.size(); ++i)
        clientShaders.push_back(std::make_unique<QTemporaryDir>());
    QTemporaryDir bareShaders;
    const auto environmentFor = [this](const QString &home, const QTemporaryDir &shaders) {
        QProcessEnvironment environment = environmentIn(home);
        // The client's own timeline; the bare window ignores it.
        environment.insert(u"BREVANT_STARTUP_TRACE"_s, u"1"_s);
        if (m_settings.warmShaders) environment.insert(u"MESA_SHADER_CACHE_DIR"_s, shaders.path());
        return environment;
    };
    if (m_settings.warmShaders) {
        std::vector<std::pair<QString, QTemporaryDir *>> programs;
        for (qsizetype i = 0; i < clients.size(); ++i)
            programs.emplace_back(clients[i].program, clientShaders[size_t(i)].get());
        programs.emplace_back(bareWindow(), &bareShaders);
        for (const auto &[program, shaders] : programs) {
            StartupRun warmUp;
            warmUp.core = m_settings.core;
            warmUp.idlePeriod = {};
            QTemporaryDir home;
            prepareHome(home.path());
            warmUp.executable = program;
            warmUp.environment = environmentFor(home.path(), *shaders);
            QString error;
            QVERIFY2(measureStartup(warmUp, error), qPrintable(u"the shader warm-up: "_s + error));
        }
    }
    const auto report = [page](int pair, const QString &name, const StartupFigures &figures) {
        qInfo("bench_startup: %s, pair %d, %s: mapped %s ms, first frame %s ms, settled %s ms (%d frames), own "
              "trace: splash to next page %s ms; "
              "RSS %lld KiB, PSS %lld KiB; idle %.3f s CPU, %.0f wake-ups (main thread %.0f), %.1f frames a "
              "minute",
              page, pair + 1, qPrintable(name), qPrintable(figure(figures.mappedMs)),
              qPrintable(figure(figures.firstFrameMs)), qPrintable(figure(figures.settledMs)),
              figures.framesUntilMemory, qPrintable(figure(figures.splashToNextPageMs, 1)), figures.residentKiB,
              figures.proportionalKiB, figures.idleCpuSecondsPerMinute, figures.wakeupsPerMinute,
              figures.mainThreadWakeupsPerMinute, figures.idleFramesPerMinute);
    };
    for (int pair = 0; pair < m_settings.pairs; ++pair) {
        StartupRun run;
        run.core = m_settings.core;
        run.memoryMark = m_settings.memoryMark;
        run.idlePeriod = m_settings.idlePeriod;
        QString error;

        QList<StartupFigures> started;
        for (qsizetype i = 0; i < clients.size(); ++i) {
            QTemporaryDir clientHome;
            prepareHome(clientHome.path());
            run.executable = clients[i].program;
            run.environment = environmentFor(clientHome.path(), *clientShaders[size_t(i)]);
            const std::optional<StartupFigures> client = measureStartup(run, error);
            QVERIFY2(client, qPrintable(u"the "_s + clients[i].label + u": "_s + error));
            started.append(*client);
        }

        QTemporaryDir bareHome;
        run.executable = bareWindow();
        run.environment = environmentFor(bareHome.path(), bareShaders);
        const std::optional<StartupFigures> bare = measureStartup(run, error);
        QVERIFY2(bare, qPrintable(u"the bare window: "_s + error));

        for (qsizetype i = 0; i < clients.size(); ++i) {
            report(pair, clients[i].label, started[i]);
            clients[i].add(started[i], *bare);
        }
        report(pair, u"bare"_s, *bare);
        bareFirstFrameMs.append(bare->firstFrameMs);
        bareProportionalMiB.append(double(bare->proportionalKiB) / 1024);
        bareIdleCpu.append(bare->idleCpuSecondsPerMinute);
        bareWakeups.append(bare->wakeupsPerMinute);
        for (auto kind = bare->residentKiBByKind.cbegin(); kind != bare->residentKiBByKind.cend(); ++kind)
            bareResidentMiBByKind[kind.key()].append(double(kind.value()) / 1024);
    }
    qInfo("bench_startup: %s, %d pairs on core %d, %s shaders, load %s before, %s after; min / median / max:", page,
          m_settings.pairs, m_settings.core, m_settings.warmShaders ? "warm" : "cold", qPrintable(loadBefore),
          qPrintable(loadAverage()));
    for (const StartupSeries &client : std::as_const(clients)) {
        const QByteArray name = client.label.toLatin1();
        qInfo("bench_startup: %s: %s / bare: mapped %s, first frame %s, settled page / bare first frame %s, "
              "RSS %s, PSS %s",
              page, name.constData(), qPrintable(spread(client.mapped)), qPrintable(spread(client.firstFrame)),
              qPrintable(spread(client.settled)), qPrintable(spread(client.resident)),
              qPrintable(spread(client.proportional)));
        qInfo("bench_startup: %s: %s settled %s ms, PSS %s MiB", page, name.constData(),
              qPrintable(spread(client.settledMs, 0)), qPrintable(spread(client.proportionalMiB, 1)));
        qInfo("bench_startup: %s: %s's own first frame to its first frame of the next page %s ms", page,
              name.constData(), qPrintable(spread(client.splashToNextPage, 1)));
        qInfo("bench_startup: %s: idle a minute: %s %s s CPU, %s wake-ups (main thread %s), %s frames", page,
              name.constData(), qPrintable(spread(client.idleCpu, 3)), qPrintable(spread(client.wakeups, 0)),
              qPrintable(spread(client.mainWakeups, 0)), qPrintable(spread(client.idleFrames, 1)));
        // Where the extra resident memory is, by what is mapped; medians.
        QStringList kinds;
        for (auto kind = client.residentMiBByKind.cbegin(); kind != client.residentMiBByKind.cend(); ++kind) {
            const double own = percentile(kind.value(), 0.5);
            const QList<double> bareKind = bareResidentMiBByKind.value(kind.key());
            const double bare = bareKind.isEmpty() ? 0 : percentile(bareKind, 0.5);
            kinds.append(u"%1 %2 (bare %3)"_s.arg(kind.key(), figure(own, 1), figure(bare, 1)));
        }
        qInfo("bench_startup: %s: %s RSS by kind, median MiB: %s", page, name.constData(),
              qPrintable(kinds.join(u", "_s)));
    }
    qInfo("bench_startup: %s: bare first frame %s ms, PSS %s MiB; idle a minute: %s s CPU, %s wake-ups", page,
          qPrintable(spread(bareFirstFrameMs, 0)), qPrintable(spread(bareProportionalMiB, 1)),
          qPrintable(spread(bareIdleCpu, 3)), qPrintable(spread(bareWakeups, 0)));
}

BREVANT_TEST_MAIN(BenchStartup)
#include "bench_startup.moc"

/*
 * Writes timed start-up marks to stderr while BREVANT_STARTUP_TRACE is set, and does nothing
 * otherwise. All marks share one clock, which begin() starts, so it has to run before the others.
 * watch() adds a mark for each swapped frame with the route on top, notes when the login check is
 * over, and disconnects itself some frames after the splash.
 */
#include "app/startup_trace.h"

#include "core/navigation/custom_navigator.h"
#include "core/providers/app_providers.h"
#include "core/routes/app_routes.h"
#include "features/auth/auth_provider.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cstdio>
#include <ctime>
#include <memory>

namespace {
QElapsedTimer &startupTraceClock()
{
    static QElapsedTimer clock;
    return clock;
}

double startupTraceCpuMs()
{
    // CPU time of the whole process, summed over its threads, so it can grow faster than the wall
    // time; 2 s and 500000000 ns give 2500 ms.
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    return double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6;
}

// Frames traced once the first page after the splash is on top: its push
// transition and a little after.
constexpr int kStartupTraceFramesAfterSplash = 30;
} // namespace

bool StartupTrace::isEnabled()
{
    // Read once, so later changes to the environment have no effect; an empty value still counts
    // as set.
    static const bool enabled = qEnvironmentVariableIsSet("BREVANT_STARTUP_TRACE");
    return enabled;
}

void StartupTrace::begin()
{
    if (!isEnabled()) return;
    startupTraceClock().start();
    mark(QLatin1StringView("main"));
}

void StartupTrace::mark(QLatin1StringView what)
{
    if (!isEnabled()) return;
    const QElapsedTimer &clock = startupTraceClock();
    // A mark made before begin() shows 0 ms.
    const double wallMs = clock.isValid() ? double(clock.nsecsElapsed()) / 1e6 : 0;
    // The view need not end in a null character, so its length is passed along.
    std::fprintf(stderr, "startup-trace: %8.1f ms, cpu %7.1f ms: %.*s\n", wallMs, startupTraceCpuMs(), int(what.size()),
                 what.data());
}

void StartupTrace::watch(QQuickWindow *window, QQmlEngine *engine)
{
    if (!isEnabled() || !window) return;
    struct Watch
    {
        QString route;
        int frame = 0;
        // Stays -1 until a route other than the splash is on top.
        int framesAfterSplash = -1;
        bool checkDone = false;
    };
    auto watch = std::make_shared<Watch>();
    const QPointer<QQmlEngine> qml(engine);
    // Queued: a threaded render loop signals its frames from the render thread.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [watch, qml, connection] {
            ++watch->frame;
            const QString route = CustomNavigator::rootTopRouteName();
            // Looked at, never created here: the trace must not change when the session state starts.
            const AppProviders *providers = qml ? AppProviders::forEngine(qml) : nullptr;
            const AuthProvider *auth = providers ? providers->providers().auth : nullptr;
            if (!watch->checkDone && auth && !auth->isChecking()) {
                watch->checkDone = true;
                mark(QLatin1StringView("login check over by this frame"));
            }
            const QByteArray line =
                "frame " + QByteArray::number(watch->frame) + " swapped, top route \"" + route.toUtf8() + '"';
            mark(QLatin1StringView(line));
            if (watch->framesAfterSplash < 0 && !route.isEmpty() && route != AppRoutes::splash())
                watch->framesAfterSplash = 0;
            // The first frame past the splash counts as 1, so the 31st is still written and then
            // ends the trace.
            if (watch->framesAfterSplash >= 0 && ++watch->framesAfterSplash > kStartupTraceFramesAfterSplash)
                QObject::disconnect(*connection);
        },
        Qt::QueuedConnection);
}

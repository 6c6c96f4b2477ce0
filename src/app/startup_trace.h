#pragma once

#include <QLatin1StringView>

class QQmlEngine;
class QQuickWindow;

// A timeline of the process's start for tuning it. With BREVANT_STARTUP_TRACE
// set, every mark writes one line to stderr: the wall time since main() began
// and the CPU time the process has used so far (the latter includes the work
// of the dynamic loader and static initialisers before main()). Unset, a mark
// costs one test of a flag.
class StartupTrace
{
public:
    static bool isEnabled();
    // Call first thing in main(): the zero of the wall times.
    static void begin();
    static void mark(QLatin1StringView what);
    // Marks the window's first frames, the end of the login check and each
    // new top route of the root navigator, until a page after the splash has
    // shown for a while.
    static void watch(QQuickWindow *window, QQmlEngine *engine);
};

#pragma once

#include <QList>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// What one start of a program showed on the X display and cost, as seen from
// outside: it runs alone on one core, and every change of its window's
// contents is heard through the X server's DAMAGE extension and grabbed.
struct StartupFigures
{
    // From the start of the process, in milliseconds.
    double mappedMs = -1;
    // The first frame that shows more than a plain fill (the splash, or the bare window's text).
    double firstFrameMs = -1;
    // The frame from which on the window only shows what it shows at the end
    // (a blinking cursor's two states count as one picture).
    double settledMs = -1;
    int framesUntilMemory = 0;
    // From the client's own start-up trace (BREVANT_STARTUP_TRACE in the run's
    // environment): its first frame to its first frame with another page than
    // the splash on top, in its own clock. -1 without a trace.
    double splashToNextPageMs = -1;

    // At the memory mark (+10 s), from /proc/<pid>/smaps_rollup.
    qint64 residentKiB = -1;
    qint64 proportionalKiB = -1;
    // The resident set by what is mapped (from /proc/<pid>/smaps), in KiB:
    // resident pages do not depend on what other processes share, as the
    // proportional set does. The kinds are those of `startupMappingKind`.
    QMap<QString, qint64> residentKiBByKind;

    // While idle after the memory mark, scaled to one minute.
    double idleCpuSecondsPerMinute = 0;
    // Times a thread of the process was put on the CPU (every wake-up is one).
    double wakeupsPerMinute = 0;
    double mainThreadWakeupsPerMinute = 0;
    // Drawings into the window (a picture drawn again counts too).
    double idleFramesPerMinute = 0;
};

struct StartupRun
{
    QString executable;
    QStringList arguments;
    QProcessEnvironment environment;
    // The one core the program runs on; -1 leaves it free.
    int core = -1;
    std::chrono::milliseconds memoryMark{10'000};
    // Idle measurement after the memory mark; 0 skips it.
    std::chrono::milliseconds idlePeriod{60'000};
    // The frames of this last stretch before the memory mark are the settled pictures.
    std::chrono::milliseconds settledStretch{2'000};
};

// What a mapping of /proc/<pid>/smaps holds, by its path ("" for anonymous
// memory): "heap and anonymous", "executable" (`executable`'s own file),
// "CJK fonts", "other fonts", "GL driver" (Mesa and its LLVM), "Qt",
// "other libraries", or "other".
QString startupMappingKind(const QString &path, const QString &executable);

// Starts the program, watches it and ends it (SIGTERM). None, with the reason
// in `error`, when it does not start, ends early or maps no window.
std::optional<StartupFigures> measureStartup(const StartupRun &run, QString &error);

/*
 * Starts a program, follows its first large window over an X connection of its own, and turns the
 * pictures, memory and scheduler counters it sees into start-up figures. The measuring function
 * pumps the watch until the memory mark, reads /proc while the process still lives, works the
 * frame times out of the list of grabs, then pumps on between two snapshots of the threads'
 * counters. Inside the watch a drawing only sets a pending time; the grab follows once the waiting
 * events are read. Window and frame times share one clock, started just before the process, so
 * they include the launch itself.
 */
#include "startup_probe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QTemporaryFile>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <sched.h>
#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

using namespace Qt::StringLiterals;

namespace {
// The DAMAGE extension's requests and event, written out here: its xcb
// binding is not installed. Protocol version 1.1.
xcb_extension_t damageExtension = {"DAMAGE", 0};
constexpr uint8_t kDamageQueryVersion = 0;
constexpr uint8_t kDamageCreate = 1;
constexpr uint8_t kDamageReportRawRectangles = 0;

// Laid out as the request goes over the wire: 12 bytes with no gaps. The callers leave the first
// three fields at 0 because libxcb writes the opcodes and the length when it sends.
struct DamageQueryVersionRequest
{
    uint8_t majorOpcode;
    uint8_t minorOpcode;
    uint16_t length;
    uint32_t clientMajor;
    uint32_t clientMinor;
};

// 16 bytes on the wire. The explicit `pad` fills the last word after the one-byte `level`, so that
// the size stays a multiple of four without padding from the compiler.
struct DamageCreateRequest
{
    uint8_t majorOpcode;
    uint8_t minorOpcode;
    uint16_t length;
    uint32_t damage;
    uint32_t drawable;
    uint8_t level;
    uint8_t pad[3];
};

// Returns the sequence number, which is what a caller waits on for a reply. A void request is sent
// unchecked, so an error for it arrives among the events, where pump() matches no type and frees
// it; any other is checked, and its error comes out of the wait for the reply.
template <typename Request>
unsigned int sendDamageRequest(xcb_connection_t *connection, uint8_t minor, Request &request, bool isVoid)
{
    // libxcb may use the two entries before the pointer it is given for its own data, so the
    // request starts at index 2 and the first two stay free for it.
    iovec parts[4];
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof request;
    parts[3].iov_base = nullptr;
    // Bytes up to the next multiple of four, as X requests need: 12 or 16 bytes give 0, 13 would
    // give 3.
    parts[3].iov_len = -parts[2].iov_len & 3;
    const xcb_protocol_request_t protocol{.count = 2, .ext = &damageExtension, .opcode = minor, .isvoid = isVoid};
    return xcb_send_request(connection, isVoid ? 0 : XCB_REQUEST_CHECKED, parts + 2, &protocol);
}

// xcb hands out replies allocated with malloc, so they must go back through free() and not delete.
template <typename Reply>
using StartupXcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

// Takes ownership, and deduces the reply's type at the call. A null reply, from a failed request,
// makes an empty pointer, which the callers test before use.
template <typename Reply>
StartupXcbReply<Reply> startupReply(Reply *reply)
{
    return StartupXcbReply<Reply>(reply, &std::free);
}

// One picture of the window. `nanoseconds` is when the change was noticed, not when the grab was
// done; `uniform` stays true while no pixel differs in colour from the first.
struct GrabbedFrame
{
    qint64 nanoseconds = 0;
    size_t hash = 0;
    bool uniform = true;
};

// One X connection of the probe's own: the test's Qt connection reads its
// events in another thread and would swallow these.
class DisplayWatch
{
public:
    DisplayWatch()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        // Leaves the atom unset, so isValid() is false and the caller gives up before starting
        // anything.
        if (xcb_connection_has_error(m_connection)) return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        // Asks for the map events of the root's direct children, which is how pump() learns of new
        // windows without knowing their ids.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        static const char kPidAtomName[] = "_NET_WM_PID";
        // The 0 lets the server create the atom if nobody has used it yet, so it is missing only
        // when the request itself fails. The size minus 1 leaves out the terminating zero.
        const auto atom = startupReply(xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, sizeof kPidAtomName - 1, kPidAtomName), nullptr));
        if (atom) m_pidAtom = atom->atom;
        // This data belongs to the connection and must not be freed, unlike the replies around it.
        const xcb_query_extension_reply_t *damage = xcb_get_extension_data(m_connection, &damageExtension);
        if (damage && damage->present) {
            // The version is agreed before adopt() creates a damage object. Without a reply
            // m_damageEvent stays -1, and pump() falls back to grabbing at every pass.
            DamageQueryVersionRequest request{0, 0, 0, 1, 1};
            const unsigned int sequence = sendDamageRequest(m_connection, kDamageQueryVersion, request, false);
            xcb_generic_error_t *failure = nullptr;
            void *reply = xcb_wait_for_reply(m_connection, sequence, &failure);
            std::free(failure);
            if (reply) m_damageEvent = damage->first_event;
            std::free(reply);
        }
        xcb_flush(m_connection);
    }
    // xcb_connect() gives an object even when connecting fails, so there is one to release in
    // either case.
    ~DisplayWatch() { xcb_disconnect(m_connection); }
    DisplayWatch(const DisplayWatch &) = delete;
    DisplayWatch &operator=(const DisplayWatch &) = delete;

    bool isValid() const { return !xcb_connection_has_error(m_connection) && m_pidAtom != XCB_ATOM_NONE; }
    bool hasDamage() const { return m_damageEvent >= 0; }
    xcb_window_t window() const { return m_window; }

    // Reads every pending event; waits up to `waitMs` for the first.
    void pump(qint64 pid, const QElapsedTimer &clock, int waitMs)
    {
        pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        ::poll(&descriptor, 1, waitMs);
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            // The top bit only marks events sent by another client; without the mask such an event
            // would match no type.
            const int type = event->response_type & 0x7f;
            // Once a window is adopted, later map events are passed over: the first one that fits
            // is the one measured.
            if (type == XCB_MAP_NOTIFY && !m_window) {
                const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                if (belongsTo(map->window, pid)) adopt(map->window, clock);
            } else if (hasDamage() && type == m_damageEvent) {
                // Only the first drawing of a batch sets the time. If three events wait in the
                // queue, one grab follows, stamped with the first, while all three are counted.
                if (!m_pendingSince) m_pendingSince = clock.nsecsElapsed();
                ++m_damageEvents;
            }
            std::free(event);
        }
        // Without DAMAGE the window is grabbed at every pass.
        if (m_window && !hasDamage() && !m_pendingSince) m_pendingSince = clock.nsecsElapsed();
        // The pending time is emptied as it is handed over, so that the next drawing sets a new
        // one.
        if (m_window && m_pendingSince) grab(*std::exchange(m_pendingSince, std::nullopt));
    }

    qint64 mappedAt() const { return m_mappedAt; }
    // Every drawing into the window, a repeated picture too.
    qint64 damageEvents() const { return m_damageEvents; }
    const QList<GrabbedFrame> &frames() const { return m_frames; }

private:
    // Besides answering, it stores the window's size on success, and grab() uses that size from
    // then on. It must therefore succeed before adopt() is called.
    bool belongsTo(xcb_window_t window, qint64 pid)
    {
        const auto property = startupReply(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        // One 32-bit value was asked for, so any length but 4 bytes means the property is absent
        // or of another form.
        if (!property || xcb_get_property_value_length(property.get()) != 4) return false;
        if (*static_cast<const quint32 *>(xcb_get_property_value(property.get())) != quint32(pid)) return false;
        const auto geometry =
            startupReply(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
        // The main window, not a tool window.
        if (!geometry || geometry->width < 100 || geometry->height < 100) return false;
        m_width = geometry->width;
        m_height = geometry->height;
        return true;
    }

    void adopt(xcb_window_t window, const QElapsedTimer &clock)
    {
        m_window = window;
        m_mappedAt = clock.nsecsElapsed();
        if (hasDamage()) {
            // Raw rectangles make the server report each drawing by itself, so the damage never
            // has to be subtracted to hear of the next one.
            DamageCreateRequest request{
                0, 0, 0, xcb_generate_id(m_connection), window, kDamageReportRawRectangles, {0, 0, 0}};
            sendDamageRequest(m_connection, kDamageCreate, request, true);
            xcb_flush(m_connection);
        }
        // Drawn already between the map and now: the grab below sees it.
        m_pendingSince = m_mappedAt;
    }

    // `since` becomes the frame's time, so the cost of fetching the pixels does not shift it. A
    // failed fetch records nothing.
    void grab(qint64 since)
    {
        const auto image = startupReply(xcb_get_image_reply(
            m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, 0, 0, m_width, m_height, ~0u), nullptr));
        if (!image) return;
        const int length = xcb_get_image_data_length(image.get());
        const auto *pixels = reinterpret_cast<const quint32 *>(xcb_get_image_data(image.get()));
        const int count = length / 4;
        GrabbedFrame frame;
        frame.nanoseconds = since;
        frame.hash = qHashBits(pixels, size_t(count) * 4);
        // The mask drops the top byte, so only the colour bits decide whether the picture is
        // plain. An empty image counts as plain.
        const quint32 first = count > 0 ? pixels[0] & 0xffffffu : 0;
        for (int i = 0; i < count && frame.uniform; ++i)
            frame.uniform = (pixels[i] & 0xffffffu) == first;
        // A grab that shows what the last one showed is no new picture (a
        // change may be drawn over with the same pixels).
        if (!m_frames.isEmpty() && m_frames.constLast().hash == frame.hash) return;
        // Only neighbours are compared, so a picture that returns later is listed again: A, B, A
        // gives three frames. The settled time relies on this for a blinking cursor.
        m_frames.append(frame);
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pidAtom = XCB_ATOM_NONE;
    int m_damageEvent = -1;
    xcb_window_t m_window = 0;
    int m_width = 0;
    int m_height = 0;
    qint64 m_mappedAt = -1;
    // When the oldest drawing not yet grabbed was noticed; empty when nothing waits.
    std::optional<qint64> m_pendingSince;
    qint64 m_damageEvents = 0;
    QList<GrabbedFrame> m_frames;
};

// Resident and proportional set sizes in KiB.
std::pair<qint64, qint64> memoryOf(qint64 pid)
{
    QFile file(u"/proc/%1/smaps_rollup"_s.arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return {-1, -1};
    qint64 resident = -1;
    qint64 proportional = -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // A line such as "Rss:   1234 kB" becomes three fields, with the number second. A value
        // that is not found stays -1.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2) continue;
        if (fields[0] == "Rss:") resident = fields[1].toLongLong();
        if (fields[0] == "Pss:") proportional = fields[1].toLongLong();
    }
    return {resident, proportional};
}

// The resident set of each kind of mapping, in KiB.
QMap<QString, qint64> residentByKindOf(qint64 pid, const QString &executable)
{
    QMap<QString, qint64> kinds;
    QFile file(u"/proc/%1/smaps"_s.arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return kinds;
    // The kernel lists resolved paths, so a program started through a symbolic link would
    // otherwise not match its own mapping.
    const QString ownFile = QFileInfo(executable).canonicalFilePath();
    QString kind;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.isEmpty() || fields[0].isEmpty()) continue;
        // A mapping's first line: "start-end perms offset device inode [path]".
        if (fields[0].contains('-') && !fields[0].endsWith(':')) {
            // The path starts at the sixth field and is joined again because it may hold spaces;
            // five fields mean an anonymous mapping. The kind holds for the lines below until the
            // next mapping begins.
            kind = startupMappingKind(fields.size() > 5 ? QString::fromUtf8(fields.mid(5).join(' ')) : QString(),
                                      ownFile);
        } else if (fields[0] == "Rss:" && fields.size() > 1) {
            kinds[kind] += fields[1].toLongLong();
        }
    }
    return kinds;
}

struct ThreadTimes
{
    qint64 cpuNanoseconds = 0;
    qint64 timeslices = 0;
};

// Each thread's time on the CPU and how often it was put there, by thread id.
QHash<qint64, ThreadTimes> threadTimes(qint64 pid)
{
    // A thread may end between the listing and the reading, so a file that does not open is
    // skipped. The second field, the time spent waiting to run, is left out.
    QHash<qint64, ThreadTimes> times;
    const QString tasks = u"/proc/%1/task"_s.arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks + u'/' + task + u"/schedstat"_s);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QList<QByteArray> fields = file.readAll().simplified().split(' ');
        if (fields.size() < 3) continue;
        times.insert(task.toLongLong(), {fields[0].toLongLong(), fields[2].toLongLong()});
    }
    return times;
}

double toMs(qint64 nanoseconds)
{
    return double(nanoseconds) / 1e6;
}

// Asks first and gives the program up to five seconds to leave, then kills it. Does nothing when
// it has already ended.
void endProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning) return;
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// The trace's lines look like
// "startup-trace:    208.4 ms, cpu 193.9 ms: frame 1 swapped, top route "/splash"".
double splashToNextPageIn(const QByteArray &trace)
{
    double firstFrame = -1;
    for (const QByteArray &line : trace.split('\n')) {
        const qsizetype frame = line.indexOf(": frame ");
        if (!line.startsWith("startup-trace:") || frame < 0) continue;
        // 14 is the length of "startup-trace:", so the example above yields 208.4.
        const double at = line.mid(14, line.indexOf(" ms,") - 14).trimmed().toDouble();
        if (firstFrame < 0) firstFrame = at;
        // An empty route still counts as the splash. With the first frame at 208.4 and another
        // page at 1208.4 the result is 1000; if the very first frame shows another page, it is 0.
        if (!line.endsWith("top route \"/splash\"") && !line.endsWith("top route \"\"")) return at - firstFrame;
    }
    return -1;
}
} // namespace

// The first match wins, so the order matters: libQt6Core.so.6 also contains ".so" and would land
// in "other libraries" if that test came before Qt's. The heap and stack, named in brackets, count
// as anonymous, but the kernel's own pages do not.
QString startupMappingKind(const QString &path, const QString &executable)
{
    if (path.isEmpty() || path.startsWith(u'[') || path.startsWith(u"/memfd:"_s) || path.startsWith(u"/SYSV"_s))
        return path == u"[vdso]"_s || path == u"[vvar]"_s || path == u"[vsyscall]"_s ? u"other"_s
                                                                                     : u"heap and anonymous"_s;
    if (path == executable) return u"executable"_s;
    if (path.contains(u"/fonts/"_s)) return path.contains(u"CJK"_s) ? u"CJK fonts"_s : u"other fonts"_s;
    if (path.contains(u"/dri/"_s) || path.contains(u"libLLVM"_s) || path.contains(u"libGL"_s) ||
        path.contains(u"libglapi"_s) || path.contains(u"mesa_shader_cache"_s))
        return u"GL driver"_s;
    if (path.contains(u"libQt6"_s) || path.contains(u"/qt6/"_s)) return u"Qt"_s;
    if (path.contains(u".so"_s)) return u"other libraries"_s;
    return u"other"_s;
}

std::optional<StartupFigures> measureStartup(const StartupRun &run, QString &error)
{
    // Must exist before the process starts, or a window mapped early could be missed.
    DisplayWatch display;
    if (!display.isValid()) {
        error = u"no X display"_s;
        return std::nullopt;
    }
    QProcess process;
    process.setProcessEnvironment(run.environment);
    process.setProgram(run.executable);
    process.setArguments(run.arguments);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The start-up trace, when asked for, is read back at the end.
    QTemporaryFile output;
    // The file is opened, and so created, only for a traced run; if that fails, the run goes on
    // without a trace.
    const bool traced = run.environment.contains(u"BREVANT_STARTUP_TRACE"_s) && output.open();
    process.setStandardOutputFile(traced ? output.fileName() : QProcess::nullDevice());
    const int core = run.core;
    // Runs in the child between fork and exec, where little beyond plain system calls is allowed;
    // hence the core is copied in as an integer. The program's threads inherit the setting.
    process.setChildProcessModifier([core] {
        if (core < 0) return;
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(core, &set);
        sched_setaffinity(0, sizeof set, &set);
    });

    QElapsedTimer clock;
    clock.start();
    process.start();
    if (!process.waitForStarted(10'000)) {
        error = u"did not start: "_s + process.errorString();
        return std::nullopt;
    }
    const qint64 pid = process.processId();
    const qint64 memoryMark = std::chrono::nanoseconds(run.memoryMark).count();
    QElapsedTimer liveness;
    liveness.start();
    while (clock.nsecsElapsed() < memoryMark) {
        display.pump(pid, clock, 2);
        // Waiting with 0 lets QProcess notice an exit without blocking. Ten checks a second keep
        // this out of most passes.
        if (liveness.elapsed() >= 100) {
            liveness.restart();
            if (process.waitForFinished(0)) {
                error = u"ended early (exit code %1)"_s.arg(process.exitCode());
                return std::nullopt;
            }
        }
    }
    StartupFigures figures;
    std::tie(figures.residentKiB, figures.proportionalKiB) = memoryOf(pid);
    figures.residentKiBByKind = residentByKindOf(pid, run.executable);
    if (!display.window()) {
        endProcess(process);
        error = u"mapped no window within %1 ms"_s.arg(run.memoryMark.count());
        return std::nullopt;
    }
    figures.mappedMs = toMs(display.mappedAt());

    // Settled: from here on only pictures of the last stretch (and the one
    // it began with) are shown.
    const QList<GrabbedFrame> frames = display.frames();
    figures.framesUntilMemory = int(frames.size());
    // With the defaults, 10 s less 2 s: the stretch starts at 8 s.
    const qint64 stretchStart = memoryMark - std::chrono::nanoseconds(run.settledStretch).count();
    QSet<size_t> settledPictures;
    for (qsizetype i = frames.size() - 1; i >= 0; --i) {
        // Inserted before the test, so that the picture already showing when the stretch began is
        // included.
        settledPictures.insert(frames[i].hash);
        if (frames[i].nanoseconds < stretchStart) break;
    }
    // Walks back while the pictures are known, and each step overwrites the time. Take A at 0.4 s,
    // B at 1.2 s, C at 8.5 s and B at 9 s: the set is B and C, the walk stops at A, and the result
    // is 1200 ms.
    for (qsizetype i = frames.size() - 1; i >= 0 && settledPictures.contains(frames[i].hash); --i)
        figures.settledMs = toMs(frames[i].nanoseconds);
    // BREVANT_BENCH_FRAMES=1 lists every grabbed picture: when, which and whether plain.
    if (qEnvironmentVariableIntValue("BREVANT_BENCH_FRAMES") == 1) {
        for (const GrabbedFrame &frame : frames)
            qInfo("frame at %.1f ms: picture %zx%s", toMs(frame.nanoseconds), frame.hash,
                  frame.uniform ? " (plain)" : "");
    }
    for (const GrabbedFrame &frame : frames) {
        if (frame.uniform) continue;
        figures.firstFrameMs = toMs(frame.nanoseconds);
        break;
    }

    if (run.idlePeriod.count() > 0) {
        const QHash<qint64, ThreadTimes> before = threadTimes(pid);
        const qint64 damageBefore = display.damageEvents();
        const qint64 idleStart = clock.nsecsElapsed();
        const qint64 idleEnd = idleStart + std::chrono::nanoseconds(run.idlePeriod).count();
        while (clock.nsecsElapsed() < idleEnd)
            display.pump(pid, clock, 50);
        const QHash<qint64, ThreadTimes> after = threadTimes(pid);
        // Uses the time that really passed, since the last pump may run past the end. Over 30 s
        // this is 0.5, so 1.5 s of CPU time becomes 3 s a minute.
        const double minutes = double(clock.nsecsElapsed() - idleStart) / 60e9;
        // Threads that ended meanwhile are not counted; those that began count whole.
        ThreadTimes spent;
        for (auto thread = after.cbegin(); thread != after.cend(); ++thread) {
            const ThreadTimes earlier = before.value(thread.key());
            spent.cpuNanoseconds += thread->cpuNanoseconds - earlier.cpuNanoseconds;
            spent.timeslices += thread->timeslices - earlier.timeslices;
        }
        figures.idleCpuSecondsPerMinute = double(spent.cpuNanoseconds) / 1e9 / minutes;
        figures.wakeupsPerMinute = double(spent.timeslices) / minutes;
        // On Linux the main thread's id equals the process id.
        figures.mainThreadWakeupsPerMinute =
            double(after.value(pid).timeslices - before.value(pid).timeslices) / minutes;
        figures.idleFramesPerMinute = double(display.damageEvents() - damageBefore) / minutes;
    }
    endProcess(process);
    if (traced) {
        // Read only after the process has ended, so that what it wrote while closing is included.
        const QByteArray trace = output.readAll();
        figures.splashToNextPageMs = splashToNextPageIn(trace);
        // BREVANT_BENCH_TRACE_DIR: each traced start's whole timeline, one file a start.
        if (const QString folder = qEnvironmentVariable("BREVANT_BENCH_TRACE_DIR"); !folder.isEmpty()) {
            QFile file(folder + u"/%1-%2.log"_s.arg(QFileInfo(run.executable).fileName()).arg(pid));
            if (file.open(QIODevice::WriteOnly)) file.write(trace);
        }
    }
    return figures;
}

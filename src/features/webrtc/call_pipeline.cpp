#include "features/webrtc/call_pipeline.h"

#include "core/utils/logger.h"
#include "features/webrtc/gst_webrtc_runtime.h"

#include <QCoreApplication>
#include <QFile>
#include <QThreadPool>

#include <atomic>
#include <thread>
#include <unordered_map>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Each call starts and ends some twenty streaming threads. By default glibc
// gives threads malloc arenas of their own, up to eight per core, and raises
// its mmap threshold to the largest block freed so far, so that video-frame
// sized buffers come from those arenas too: what a call frees there stays
// with the process, scattered between blocks still in use, and a long run
// of calls keeps growing (about a quarter over twenty calls). A few shared
// arenas and a fixed threshold, which hands larger buffers back to the
// system when they are freed, keep it level; the end of each call hands
// back what the arenas keep free (returnFreedMemory). Settings made in the
// environment (MALLOC_ARENA_MAX, MALLOC_MMAP_THRESHOLD_,
// MALLOC_TRIM_THRESHOLD_, GLIBC_TUNABLES) are left as they are.
void limitCallHeapGrowth()
{
#ifdef __GLIBC__
    static const bool limited = [] {
        if (qEnvironmentVariableIsSet("GLIBC_TUNABLES")) return false;
        constexpr int kCallArenas = 4;
        // Above the block of a 640 x 480 picture as a video frame holds it
        // (its planes padded, a little over 512 KiB), so that the pictures of
        // a common call are not mapped, faulted in and unmapped one by one.
        constexpr int kMmapThresholdBytes = 1024 * 1024;
        // A fixed mmap threshold also fixes the trim threshold at glibc's
        // 128 KiB, so a picture freed at the top of an arena was handed back
        // at once and the next one faulted its pages in again: room for one
        // picture stays. (4 MiB took no less CPU and kept more after calls.)
        constexpr int kTrimThresholdBytes = 1024 * 1024;
        if (!qEnvironmentVariableIsSet("MALLOC_ARENA_MAX")) mallopt(M_ARENA_MAX, kCallArenas);
        if (!qEnvironmentVariableIsSet("MALLOC_MMAP_THRESHOLD_")) mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);
        if (!qEnvironmentVariableIsSet("MALLOC_TRIM_THRESHOLD_")) mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes);
        return true;
    }();
    Q_UNUSED(limited);
#endif
}

// Nothing reads the call pipeline's bus: every message is dropped where it is
// posted (a message kept on the bus holds its element, so a closed
// connection's webrtcbin and its threads would stay for the pipeline's life,
// and the queue would grow with every call). Errors are logged on the UI thread.
// A handler that drops a message owns it: left unreleased, each message (a
// few hundred state changes per call) would keep its element, and with it
// every element of every call, for the process's life.
GstBusSyncReply dropCallPipelineMessage(GstBus *, GstMessage *message, gpointer)
{
    const GstApi &gst = GstRuntime::api();
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR) {
        gst.gst_message_unref(message);
        return GST_BUS_DROP;
    }
    GError *error = nullptr;
    gst.gst_message_parse_error(message, &error, nullptr);
    QString text = error ? QString::fromUtf8(error->message) : u"unknown GStreamer error"_s;
    gst.g_clear_error(&error);
    if (GST_MESSAGE_SRC(message)) text = QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))) + u": "_s + text;
    if (QCoreApplication *application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            application, [text] { Logger::error(u"[CallPipeline] "_s + text, u"CallPipeline"_s); },
            Qt::QueuedConnection);
    }
    gst.gst_message_unref(message);
    return GST_BUS_DROP;
}
} // namespace

namespace {
// The workers of every CallPipeline alive, by its GStreamer pipeline.
struct CallPipelineRegistry
{
    std::mutex mutex;
    std::unordered_map<GstElement *, std::shared_ptr<CallPipeline::Workers>> workers;

    static CallPipelineRegistry &instance()
    {
        // Never destroyed: a worker may still look a pipeline up as the program ends.
        static auto *const registry = new CallPipelineRegistry;
        return *registry;
    }
};

void stopCallPipeline(GstElement *pipeline)
{
    const GstWebRtcApi &gst = GstWebRtcRuntime::api();
    gst.gst_element_set_state(pipeline, GST_STATE_NULL);
    gst.gst_object_unref(pipeline);
}
} // namespace

CallPipeline::CallPipeline()
{
    limitCallHeapGrowth();
    const GstWebRtcApi &gst = GstWebRtcRuntime::api();
    GstElement *pipeline = gst.gst_pipeline_new("brevant-calls");
    if (!pipeline) throw GstRuntimeError(u"GStreamer could not make the call pipeline"_s);
    m_pipeline = static_cast<GstElement *>(gst.gst_object_ref_sink(pipeline));
    const GstApi &runtime = GstRuntime::api();
    GstBus *bus = runtime.gst_element_get_bus(m_pipeline);
    runtime.gst_bus_set_sync_handler(bus, dropCallPipelineMessage, nullptr, nullptr);
    gst.gst_object_unref(bus);
    if (gst.gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst.gst_object_unref(m_pipeline);
        throw GstRuntimeError(u"GStreamer could not start the call pipeline"_s);
    }
    // Every connection's DTLS elements share one certificate for the
    // process, made (an RSA key, 0.1 to 0.5 s) when the first of them is:
    // made here, ahead of the first call, it no longer holds up that call's
    // offer or answer. A connection made meanwhile waits for the same one.
    m_workers = std::make_shared<Workers>();
    {
        CallPipelineRegistry &registry = CallPipelineRegistry::instance();
        const std::lock_guard lock(registry.mutex);
        registry.workers.emplace(m_pipeline, m_workers);
    }
    m_certificateMade = std::make_shared<QSemaphore>();
    stateChangePool().start([made = m_certificateMade] {
        const GstWebRtcApi &api = GstWebRtcRuntime::api();
        if (GstElement *dtls = api.gst_element_factory_make("dtlsdec", nullptr))
            api.gst_object_unref(api.gst_object_ref_sink(dtls));
        made->release();
    });
}

CallPipeline::~CallPipeline()
{
    m_certificateMade->acquire();
    {
        CallPipelineRegistry &registry = CallPipelineRegistry::instance();
        const std::lock_guard lock(registry.mutex);
        registry.workers.erase(m_pipeline);
    }
    // Stopped under a worker still taking the last call's elements out or
    // stopping them, the pipeline would change its children's states while
    // they leave, and their streaming threads would run on into freed
    // elements. Should a worker take longer than the wait, the pipeline is
    // stopped after it, on a worker: the engine's end never hangs on a stop.
    if (waitForWorkers(kWorkersWait)) {
        stopCallPipeline(m_pipeline);
        return;
    }
    Logger::warning(u"[CallPipeline] the last call's elements were still leaving; the pipeline stops after them"_s,
                    u"CallPipeline"_s);
    stateChangePool().start([workers = m_workers, pipeline = m_pipeline] {
        std::unique_lock lock(workers->mutex);
        workers->done.wait(lock, [&workers] { return workers->running == 0; });
        lock.unlock();
        stopCallPipeline(pipeline);
    });
}

CallPipeline::Work CallPipeline::workStarted(GstElement *pipeline)
{
    std::shared_ptr<Workers> workers;
    {
        CallPipelineRegistry &registry = CallPipelineRegistry::instance();
        const std::lock_guard lock(registry.mutex);
        const auto found = registry.workers.find(pipeline);
        if (found == registry.workers.end()) return {};
        workers = found->second;
    }
    {
        const std::lock_guard lock(workers->mutex);
        ++workers->running;
    }
    return Work(nullptr, [workers](void *) {
        const std::lock_guard lock(workers->mutex);
        if (--workers->running == 0) workers->done.notify_all();
    });
}

bool CallPipeline::waitForWorkers(std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_workers->mutex);
    return m_workers->done.wait_for(lock, bound, [this] { return m_workers->running == 0; });
}

int CallPipeline::elementCount() const
{
    const GstWebRtcApi &gst = GstWebRtcRuntime::api();
    int count = 0;
    GstIterator *elements = gst.gst_bin_iterate_recurse(reinterpret_cast<GstBin *>(m_pipeline));
    GValue item = G_VALUE_INIT;
    while (gst.gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        ++count;
        gst.g_value_unset(&item);
    }
    gst.gst_iterator_free(elements);
    return count;
}

QThreadPool &CallPipeline::stateChangePool()
{
    // A stop can wait on another one: a source blocked in webrtcbin's pad
    // probe of a connection not yet negotiated lets go only once that
    // webrtcbin stops. In the process's pool (one thread on a machine of
    // one core) such waits could take every thread and leave the stop they
    // wait for queued behind them; this pool is never short of threads. It is
    // never destroyed, so that leaving the program never waits on a stop.
    static QThreadPool *const pool = [] {
        auto *threads = new QThreadPool;
        threads->setMaxThreadCount(64);
        return threads;
    }();
    return *pool;
}

std::mutex &CallPipeline::structureLock()
{
    static std::mutex lock;
    return lock;
}

namespace {
std::atomic<int> callPipelineHeapTrims = 0;

void callPipelineTrimHeap()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    ++callPipelineHeapTrims;
}
} // namespace

int CallPipeline::heapReturns()
{
    return callPipelineHeapTrims.load();
}

int CallPipeline::processThreadCount()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("Threads:")) return line.mid(8).trimmed().toInt();
    }
    return -1;
}

void CallPipeline::returnFreedMemory()
{
#ifdef __GLIBC__
    // Each streaming thread of a call allocates from a malloc arena of its
    // own; what it freed stays mapped in the process after the thread ends
    // (some megabytes a call) and is reused only by chance, so a long run
    // of calls would keep growing. Trimming walks every arena under its lock.
    //
    // The call's threads do not end with its elements: a thread gives what
    // it holds in its own caches (glibc's and GLib's) back to the arenas
    // only as it exits, some at once, GLib's spare ones after 15 s idle. So
    // the first trim is followed by one more each time the process's thread
    // count has fallen and then held for a moment, until it has held for
    // longer than GLib keeps a spare thread; a newer call's end takes over.
    // The watch goes on into the next call if one begins: what the
    // finished call's threads leave is handed back then too.
    static std::atomic<int> latest = 0;
    const int generation = ++latest;
    stateChangePool().start([generation] {
        callPipelineTrimHeap();
        int threads = processThreadCount();
        bool fallen = false;
        auto held = 0ms;
        while (held < kThreadsSettledAfter && latest.load() == generation) {
            std::this_thread::sleep_for(kThreadCountPoll);
            const int now = processThreadCount();
            if (now < threads) {
                fallen = true;
                held = 0ms;
            } else {
                held += kThreadCountPoll;
            }
            threads = now;
            if (fallen && held >= kThreadsHeldBeforeTrim) {
                fallen = false;
                callPipelineTrimHeap();
            }
        }
    });
#endif
}

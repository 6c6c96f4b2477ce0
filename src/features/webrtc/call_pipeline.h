#pragma once

#include <QSemaphore>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

typedef struct _GstElement GstElement;
class QThreadPool;

// The one GStreamer pipeline of the media engine, playing from its making to
// its end: local capture, the speaker and every peer connection live in it.
class CallPipeline
{
public:
    // Throws GstRuntimeError when GStreamer cannot be loaded or the pipeline made.
    CallPipeline();
    ~CallPipeline();
    CallPipeline(const CallPipeline &) = delete;
    CallPipeline &operator=(const CallPipeline &) = delete;

    // The VP8 encoder of every camera the engine sends, tuned for live calls:
    // realtime deadline; cpu-used=-6 lets libvpx pick its speed per frame
    // from 6 upwards to keep within the frame's time (about half the CPU of
    // the default 0 at 640x480, 30 frames a second); one thread and
    // static-threshold at vp8enc's defaults (1 and 1); a key frame at least
    // every 30 frames.
    static constexpr const char *kVp8Encoder = "vp8enc deadline=1 cpu-used=-6 keyframe-max-dist=30";

    GstElement *element() const { return m_pipeline; }
    // The elements it holds at any depth; 0 between calls once everything has left.
    int elementCount() const;

    // The threads that stop elements and take them out of the pipeline.
    static QThreadPool &stateChangePool();
    // Taken, on the thread that starts it, by a worker that stops elements
    // of `pipeline` or takes them out of it, and let go when that worker is
    // done: the CallPipeline of `pipeline` is not stopped while one is held.
    // Empty when `pipeline` is no CallPipeline's (or its CallPipeline is gone).
    using Work = std::shared_ptr<void>;
    static Work workStarted(GstElement *pipeline);
    // Waits, at most `bound`, until no worker holds a Work of this pipeline;
    // whether none does.
    bool waitForWorkers(std::chrono::milliseconds bound);
    // How long the pipeline's end waits for its workers before it leaves
    // the stop to the last of them. Their stops take milliseconds; a
    // source held by a connection not yet negotiated lets go once that
    // connection's webrtcbin has stopped.
    static constexpr std::chrono::milliseconds kWorkersWait{2000};
    // Held while an element leaves the pipeline and while a link between
    // two of its elements is undone on another thread. An unlink tells the
    // pipeline that it starts and that it is done through the bus of the
    // element it is undone from: when that element leaves the pipeline in
    // between, the "done" goes nowhere and the pipeline keeps the "starts"
    // for its life, and with it the element and everything in it.
    static std::mutex &structureLock();
    // Hands the memory a finished call's elements and streaming threads
    // freed back to the system, on a worker thread: at once, then again as
    // the call's threads end, until their number has held for
    // kThreadsSettledAfter.
    static void returnFreedMemory();
    // How often the number of threads is read while they end; how long it
    // holds after a fall before the next trim; how long it holds before the
    // watch ends (GLib ends a spare thread after 15 s idle).
    static constexpr std::chrono::milliseconds kThreadCountPoll{250};
    static constexpr std::chrono::milliseconds kThreadsHeldBeforeTrim{500};
    static constexpr std::chrono::milliseconds kThreadsSettledAfter{20'000};
    // How many times freed memory has been handed back so far.
    static int heapReturns();
    // The process's threads now, -1 when the system does not say.
    static int processThreadCount();

    // The workers of one pipeline still running.
    struct Workers
    {
        std::mutex mutex;
        std::condition_variable done;
        int running = 0;
    };

private:
    GstElement *m_pipeline = nullptr;
    std::shared_ptr<Workers> m_workers;
    // Released once the worker making the process's DTLS certificate is
    // done: the pipeline waits for it as it goes, so that no worker is still
    // inside the TLS library when the program ends and the library is torn down.
    std::shared_ptr<QSemaphore> m_certificateMade;
};

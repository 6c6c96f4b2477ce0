#pragma once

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

    GstElement *element() const { return m_pipeline; }
    // The elements it holds at any depth; 0 between calls once everything has left.
    int elementCount() const;

    // The threads that stop elements and take them out of the pipeline.
    static QThreadPool &stateChangePool();
    // Held while an element leaves the pipeline and while a link between
    // two of its elements is undone on another thread. An unlink tells the
    // pipeline that it starts and that it is done through the bus of the
    // element it is undone from: when that element leaves the pipeline in
    // between, the "done" goes nowhere and the pipeline keeps the "starts"
    // for its life, and with it the element and everything in it.
    static std::mutex &structureLock();
    // Hands the memory a finished call's elements and streaming threads
    // freed back to the system, on a worker thread.
    static void returnFreedMemory();

private:
    GstElement *m_pipeline = nullptr;
};

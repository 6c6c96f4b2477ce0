// The level element posts its readings as GValueArray, which GLib marks deprecated.
#define GLIB_DISABLE_DEPRECATION_WARNINGS
#include "platform/gst_voice_recorder.h"

#include "core/utils/shared_result.h"
#include "core/utils/task_timeout.h"
#include "platform/gst_runtime.h"

#include <QFile>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <gst/gst.h>

using namespace Qt::StringLiterals;

namespace {
// Rate and channel count are what start() demands of the capsfilter, whatever the source delivers;
// audioconvert and audioresample in front of it do the adapting.
constexpr int kRecordingRate = 44'100;
constexpr int kRecordingChannels = 2;
constexpr int kRecordingBitrate = 128'000;
// The 64-bit type matters: start() passes the value through the varargs of g_object_set, which
// reads as many bytes as the property's type has.
constexpr guint64 kLevelInterval = 100'000'000; // ns: one loudness reading per 100 ms

// GStreamer's entry points; loaded by the recorder's first step (loadGstreamer).
const GstApi &gst()
{
    return GstRuntime::api();
}

// Turns a failed load into VoiceRecorderError, the one type mayRecord() catches, so a missing
// GStreamer there means "no" and not an exception.
void loadGstreamer()
{
    try {
        GstRuntime::api();
    } catch (const GstRuntimeError &error) {
        throw VoiceRecorderError(error.message());
    }
}

GstElement *makeElement(const char *factory)
{
    // With a null name GStreamer makes up a unique one, so a pipeline can hold two audioconvert
    // elements without a clash.
    GstElement *element = gst().gst_element_factory_make(factory, nullptr);
    if (!element)
        throw VoiceRecorderError(u"the GStreamer element %1 is not available"_s.arg(QString::fromLatin1(factory)));
    return element;
}

// Makes `factory` and puts it into `pipeline`, which then owns it.
GstElement *addElement(GstElement *pipeline, const char *factory)
{
    GstElement *element = makeElement(factory);
    gst().gst_bin_add(reinterpret_cast<GstBin *>(pipeline), element);
    return element;
}

GstElement *addSource(GstElement *pipeline, const GstAudioSource &source)
{
    // The element is in the pipeline before its properties are set, so the pipeline's teardown
    // covers it from the start.
    GstElement *element = addElement(pipeline, source.factory.constData());
    for (const auto &[name, value] : source.properties)
        gst().gst_util_set_object_arg(reinterpret_cast<GObject *>(element), name.constData(), value.constData());
    return element;
}

// The loudest channel of a "peak" or "rms" list of the level element.
double loudestChannel(const GstStructure *structure, const char *field)
{
    // For a stereo reading of {-12.0, -7.5} dB the result is -7.5. A missing field, another value
    // type or an empty list gives minus infinity, which is silence on the dB scale.
    const GValue *list = gst().gst_structure_get_value(structure, field);
    if (!list || G_VALUE_TYPE(list) != gst().g_value_array_get_type()) return -HUGE_VAL;
    const auto *values = static_cast<const GValueArray *>(gst().g_value_get_boxed(list));
    double loudest = -HUGE_VAL;
    for (guint i = 0; values && i < values->n_values; ++i)
        loudest = std::max(loudest, gst().g_value_get_double(&values->values[i]));
    return loudest;
}

// Wraps the result in a task, the form withTimeout() is given. The parameter is by value so that
// the coroutine frame holds its own object while it is suspended.
QCoro::Task<> awaitSettled(SharedResult<> result)
{
    co_await result;
}

// With the default limit of 5 s the text ends in "within 5000 ms".
QString sourceLate(std::chrono::milliseconds limit)
{
    return u"the sound source did not start within %1 ms"_s.arg(limit.count());
}

// Waits for `result` at most `limit`; throws VoiceRecorderError with `late` when it passes.
QCoro::Task<> awaitWithin(SharedResult<> result, std::chrono::milliseconds limit, QString late)
{
    // Awaited into a local: GCC 12 miscompiles `if (!co_await ...) throw` at the end of this coroutine.
    const bool inTime = co_await withTimeout(awaitSettled(std::move(result)), limit);
    if (!inTime) throw VoiceRecorderError(late);
}
} // namespace

// One pipeline from start to teardown. GStreamer posts its messages from its
// streaming threads; the bus hands each to this object's thread, where the
// waits settle. The first error is also kept under a lock, so that a start
// refused at once can tell why.
class GstVoiceRecorder::Run : public QObject
{
public:
    // Takes over the caller's reference to the pipeline; the destructor gives it back. Callers
    // therefore create the Run before they add elements, and an exception while building still
    // frees everything.
    explicit Run(GstElement *pipeline)
        : m_pipeline(pipeline)
        , m_relay(std::make_shared<Relay>())
    {
        m_relay->target = this;
        GstBus *bus = gst().gst_element_get_bus(m_pipeline);
        // The handler gets a heap-allocated shared_ptr of its own, so the relay stays valid on a
        // streaming thread whatever happens to the Run. The bus calls the deleter when the handler
        // is replaced.
        gst().gst_bus_set_sync_handler(bus, &Run::onBusMessage, new std::shared_ptr<Relay>(m_relay),
                                       [](gpointer relay) { delete static_cast<std::shared_ptr<Relay> *>(relay); });
        gst().gst_object_unref(bus);
    }

    ~Run() override
    {
        {
            // Once the target is null, no streaming thread posts to this object any more. The lock
            // must be released before the state change below: that waits for the streaming threads
            // and can post messages itself, and onBusMessage takes the same mutex, so holding it
            // would deadlock.
            const QMutexLocker lock(&m_relay->mutex);
            m_relay->target = nullptr;
        }
        // Setting NULL joins the streaming threads; nothing posts afterwards.
        gst().gst_element_set_state(m_pipeline, GST_STATE_NULL);
        GstBus *bus = gst().gst_element_get_bus(m_pipeline);
        // Removing the handler also runs its deleter, which drops the bus's share of the relay.
        gst().gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst().gst_object_unref(bus);
        gst().gst_object_unref(m_pipeline);
        // Settles both results so that nothing still awaiting them stays suspended for good.
        // Either may have settled earlier, when the pipeline played or the stream ended.
        const auto ended = std::make_exception_ptr(VoiceRecorderError(u"the recording was torn down"_s));
        m_playing.setError(ended);
        m_ended.setError(ended);
    }

    // The latest reading. handle() writes it on this object's thread, so reading it there needs no
    // lock.
    const VoiceAmplitude &amplitude() const { return m_amplitude; }

    // Sets the pipeline playing; playing() settles once it plays, or fails.
    void setPlaying()
    {
        // Only an immediate refusal is reported here. The error message behind it is still queued
        // for handle() at this point, so the text comes from the relay, where onBusMessage has
        // already put it.
        if (gst().gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            throw VoiceRecorderError(firstError(u"the sound pipeline cannot start"_s));
    }
    const SharedResult<> &playing() const { return m_playing; }

    // Ends the stream; ended() settles once it has flowed out of the pipeline.
    void endStream() { gst().gst_element_send_event(m_pipeline, gst().gst_event_new_eos()); }
    const SharedResult<> &ended() const { return m_ended; }

private:
    // What the Run and the bus handler share; the mutex guards both other fields.
    struct Relay
    {
        QMutex mutex;
        // Null as soon as the Run begins its destruction; messages are then no longer passed on.
        Run *target = nullptr;
        // A null string means that no error has come yet.
        QString firstError;
    };

    // On GStreamer's threads (or this one, while state changes).
    static GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data)
    {
        const auto &relay = *static_cast<std::shared_ptr<Relay> *>(data);
        // Held until the call is queued, so the Run cannot be destroyed between the check of the
        // target and the posting.
        const QMutexLocker lock(&relay->mutex);
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR && relay->firstError.isNull())
            relay->firstError = errorText(message);
        if (Run *target = relay->target) {
            std::shared_ptr<GstMessage> held(gst().gst_message_ref(message),
                                             [](GstMessage *gone) { gst().gst_message_unref(gone); });
            // Queued even when the message comes from the Run's own thread, so handle() never runs
            // inside a state change. Qt discards calls still queued when the target is destroyed.
            QMetaObject::invokeMethod(
                target, [target, held] { target->handle(held.get()); }, Qt::QueuedConnection);
        }
        return GST_BUS_DROP;
    }

    static QString errorText(GstMessage *message)
    {
        GError *error = nullptr;
        gst().gst_message_parse_error(message, &error, nullptr);
        const QString text = error ? QString::fromUtf8(error->message) : u"unknown GStreamer error"_s;
        // Frees the error that parsing allocated, and accepts a null one.
        gst().g_clear_error(&error);
        return text;
    }

    QString firstError(const QString &fallback) const
    {
        const QMutexLocker lock(&m_relay->mutex);
        return m_relay->firstError.isNull() ? fallback : m_relay->firstError;
    }

    // Runs on the Run's own thread, through its event loop, and turns messages into settled
    // results or a new amplitude.
    void handle(GstMessage *message)
    {
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            // Either wait may be the one in progress, start()'s on playing() or stop()'s on
            // ended(), so the error goes to both.
            const auto failure = std::make_exception_ptr(VoiceRecorderError(errorText(message)));
            m_playing.setError(failure);
            m_ended.setError(failure);
            break;
        }
        // A pipeline reports the end of the stream only after its sinks have received it, so the
        // muxer has passed on its last data by now.
        case GST_MESSAGE_EOS:
            m_ended.finish();
            break;
        case GST_MESSAGE_STATE_CHANGED: {
            // Each element reports its own state changes. Only the pipeline's count, since the
            // first element to play says nothing about the rest.
            if (GST_MESSAGE_SRC(message) != reinterpret_cast<GstObject *>(m_pipeline)) break;
            GstState state = GST_STATE_NULL;
            gst().gst_message_parse_state_changed(message, nullptr, &state, nullptr);
            // The way up leads through READY and PAUSED, which are reported too and must not
            // settle the result.
            if (state == GST_STATE_PLAYING) m_playing.finish();
            break;
        }
        case GST_MESSAGE_ELEMENT: {
            const GstStructure *structure = gst().gst_message_get_structure(message);
            // Other elements may post element messages as well; the structure's name tells the
            // loudness readings apart.
            if (!structure || !gst().gst_structure_has_name(structure, "level")) break;
            m_amplitude.peakDb = loudestChannel(structure, "peak");
            m_amplitude.rmsDb = loudestChannel(structure, "rms");
            break;
        }
        default:
            break;
        }
    }

    // Owned: released in the destructor, after the state is back to NULL.
    GstElement *m_pipeline;
    std::shared_ptr<Relay> m_relay;
    SharedResult<> m_playing;
    SharedResult<> m_ended;
    VoiceAmplitude m_amplitude;
};

GstVoiceRecorder::GstVoiceRecorder(GstAudioSource source, GstVoiceRecorderTimings timings, QObject *parent)
    : PlatformVoiceRecorder(parent)
    , m_source(std::move(source))
    , m_timings(timings)
{
}

// A recording still running is torn down by ~Run() without an end of stream, so stop() has to come
// first if the file is to be playable.
GstVoiceRecorder::~GstVoiceRecorder() = default;

// The probe never touches m_run, so it does not count as a recording. Whatever raises
// VoiceRecorderError, from a missing element to a passed time limit, answers false.
QCoro::Task<bool> GstVoiceRecorder::mayRecord()
{
    std::shared_ptr<Run> probe;
    try {
        loadGstreamer();
        GstElement *pipeline = gst().gst_pipeline_new("voice-probe");
        probe = std::make_shared<Run>(pipeline);
        GstElement *source = addSource(pipeline, m_source);
        GstElement *sink = addElement(pipeline, "fakesink");
        // The samples are thrown away, so the sink need not hold them back for the clock.
        gst().g_object_set(sink, "sync", FALSE, nullptr);
        if (!gst().gst_element_link(source, sink)) co_return false;
        probe->setPlaying();
        co_await awaitWithin(probe->playing(), m_timings.startTimeout, sourceLate(m_timings.startTimeout));
    } catch (const VoiceRecorderError &) {
        co_return false;
    }
    co_return true;
}

QCoro::Task<> GstVoiceRecorder::start(QString path)
{
    loadGstreamer();
    // m_run is set before the wait below, so a second start is refused even while the first is
    // still waiting for the source.
    if (m_run) throw VoiceRecorderError(u"a recording is already running"_s);

    GstElement *pipeline = gst().gst_pipeline_new("voice-recorder");
    auto run = std::make_shared<Run>(pipeline);
    GstElement *source = addSource(pipeline, m_source);
    GstElement *convert = addElement(pipeline, "audioconvert");
    GstElement *resample = addElement(pipeline, "audioresample");
    GstElement *format = addElement(pipeline, "capsfilter");
    GstElement *level = addElement(pipeline, "level");
    // The level element reads interleaved samples; the encoder takes planar ones.
    GstElement *encoderInput = addElement(pipeline, "audioconvert");
    GstElement *encoder = addElement(pipeline, "avenc_aac");
    GstElement *muxer = addElement(pipeline, "mp4mux");
    GstElement *sink = addElement(pipeline, "filesink");

    // Only rate and channels are fixed. The sample format stays open for the converters and their
    // neighbours to negotiate.
    GstCaps *caps = gst().gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT, kRecordingRate, "channels", G_TYPE_INT,
                                              kRecordingChannels, nullptr);
    gst().g_object_set(format, "caps", caps, nullptr);
    // The capsfilter keeps its own reference, so this one can go.
    gst().gst_caps_unref(caps);
    gst().g_object_set(level, "interval", kLevelInterval, "post-messages", TRUE, nullptr);
    gst().g_object_set(encoder, "bitrate", kRecordingBitrate, nullptr);
    // The encoded name is a temporary that lives until the call returns; the property stores a
    // copy.
    gst().g_object_set(sink, "location", QFile::encodeName(path).constData(), nullptr);
    if (!gst().gst_element_link_many(source, convert, resample, format, level, encoderInput, encoder, muxer, sink,
                                     nullptr))
        throw VoiceRecorderError(u"the recording pipeline cannot be linked"_s);

    // Until here a failure frees the pipeline through the local pointer and leaves the recorder
    // idle.
    m_run = run;
    // The recorder may be destroyed, or stopped and started again, during the wait.
    const QPointer self(this);
    std::exception_ptr failure;
    try {
        run->setPlaying();
        co_await awaitWithin(run->playing(), m_timings.startTimeout, sourceLate(m_timings.startTimeout));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    // Checks the recorder before touching its member, and clears m_run only if it is still this
    // run: stop() may have taken it and a later start() put in another.
    if (self && m_run == run) m_run.reset();
    std::rethrow_exception(failure);
}

QCoro::Task<> GstVoiceRecorder::stop()
{
    // From here on nothing records, whatever the end of the stream brings.
    const auto run = std::exchange(m_run, nullptr);
    // Stopping when nothing records, or a second time, does nothing.
    if (!run) co_return;
    // The local pointer keeps the pipeline alive through the wait. When the coroutine ends, in
    // time or not, its release tears the pipeline down.
    run->endStream();
    co_await awaitWithin(run->ended(), m_timings.stopTimeout,
                         u"the recording did not finish within %1 ms"_s.arg(m_timings.stopTimeout.count()));
}

bool GstVoiceRecorder::isRecording() const
{
    // Already true while start() waits for the source, and still true after an error in
    // mid-recording, until stop() is called.
    return m_run != nullptr;
}

VoiceAmplitude GstVoiceRecorder::amplitude() const
{
    if (!m_run) throw VoiceRecorderError(u"nothing is recording"_s);
    // Before the first reading arrives these are the default values of VoiceAmplitude.
    return m_run->amplitude();
}

/*
 * Writes the first frame of a video file as a JPEG. writeJpegFrame hands the job to a worker
 * thread, where grabFirstFrame builds a pipeline of decoder, converter, scaler and app sink and
 * pauses it, awaitPreroll waits on the bus, imageOf copies the frame out and writeJpeg saves it.
 * The decoder announces its streams through callbacks: onPadAdded links one raw video stream and
 * drains the others, and onNoMorePads posts a message when there was none to link. Branching is
 * the state those callbacks share with the worker.
 */
#include "platform/gst_video_frame_grabber.h"

#include "core/utils/background_task.h"
#include "platform/gst_runtime.h"

#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {
// GStreamer's entry points; loaded by grabFirstFrame before anything else.
const GstApi &gst()
{
    return GstRuntime::api();
}

struct PipelineDeleter
{
    void operator()(GstElement *pipeline) const
    {
        // Setting NULL joins the streaming threads: nothing calls back afterwards.
        gst().gst_element_set_state(pipeline, GST_STATE_NULL);
        // GStreamer wants an element in the NULL state before its last reference goes, so this
        // comes second.
        gst().gst_object_unref(pipeline);
    }
};
using Pipeline = std::unique_ptr<GstElement, PipelineDeleter>;

struct MessageDeleter
{
    // unique_ptr skips the deleter for null, so an empty pop from the bus needs no care.
    void operator()(GstMessage *message) const { gst().gst_message_unref(message); }
};
using Message = std::unique_ptr<GstMessage, MessageDeleter>;

// Where the decoder's streams go. Its callbacks run on streaming threads.
struct Branching
{
    GstElement *pipeline = nullptr;
    GstElement *videoInput = nullptr;
    // Atomic because pads may be announced from different streaming threads.
    std::atomic<bool> videoLinked = false;
};

// Names the message by which onNoMorePads ends the wait in awaitPreroll.
constexpr char kNoVideoStream[] = "brevant-no-video-stream";

// Makes `factory` and puts it into `pipeline`, which then owns it.
GstElement *addElement(GstElement *pipeline, const char *factory)
{
    GstElement *element = gst().gst_element_factory_make(factory, nullptr);
    if (!element)
        throw VideoFrameError(u"the GStreamer element %1 is not available"_s.arg(QString::fromLatin1(factory)));
    // The bin takes over the new element's floating reference, so callers must not unref the
    // returned pointer.
    gst().gst_bin_add(reinterpret_cast<GstBin *>(pipeline), element);
    return element;
}

bool isRawVideo(GstPad *pad)
{
    GstCaps *caps = gst().gst_pad_get_current_caps(pad);
    // A pad that has not negotiated yet has no current caps; the query tells what it could carry.
    // Either way the reference is ours to release.
    if (!caps) caps = gst().gst_pad_query_caps(pad, nullptr);
    if (!caps) return false;
    // The size comes first, since empty caps have no structure 0 to look at.
    const bool video = gst().gst_caps_get_size(caps) > 0 &&
                       gst().gst_structure_has_name(gst().gst_caps_get_structure(caps, 0), "video/x-raw");
    gst().gst_caps_unref(caps);
    return video;
}

void linkToSink(GstPad *pad, GstElement *sinkElement)
{
    // Returns a new reference, released once the link is made.
    GstPad *input = gst().gst_element_get_static_pad(sinkElement, "sink");
    gst().gst_pad_link(pad, input);
    gst().gst_object_unref(input);
}

void onPadAdded(GstElement *, GstPad *pad, gpointer data)
{
    auto *branching = static_cast<Branching *>(data);
    // exchange returns the old value: the first raw video pad reads false and takes the converter,
    // a second one reads true and is drained. The format is tested first so that an audio pad
    // cannot claim the flag.
    if (isRawVideo(pad) && !branching->videoLinked.exchange(true)) {
        GstPad *input = gst().gst_element_get_static_pad(branching->videoInput, "sink");
        const bool linked = gst().gst_pad_link(pad, input) == GST_PAD_LINK_OK;
        gst().gst_object_unref(input);
        if (linked) return;
        // Gives the claim back, so that a later video pad can try; this one is drained below.
        branching->videoLinked = false;
    }
    // Any other stream drains away, so that it cannot hold the video back.
    GstElement *sink = gst().gst_element_factory_make("fakesink", nullptr);
    if (!sink) return;
    // Without async the sink takes no part in preroll, so the pipeline does not wait for its
    // stream; without sync it drops data as fast as it comes.
    gst().g_object_set(sink, "async", FALSE, "sync", FALSE, nullptr);
    gst().gst_bin_add(reinterpret_cast<GstBin *>(branching->pipeline), sink);
    // A new element starts in the NULL state and would refuse data, so it catches up with the
    // pipeline before the pad is linked.
    gst().gst_element_sync_state_with_parent(sink);
    linkToSink(pad, sink);
}

// Without a video stream the sink would wait for a frame until the time limit.
void onNoMorePads(GstElement *, gpointer data)
{
    const auto *branching = static_cast<Branching *>(data);
    if (branching->videoLinked) return;
    // The message takes over the structure and the bus takes over the message, so nothing is
    // released here.
    gst().gst_element_post_message(branching->pipeline,
                                   gst().gst_message_new_application(reinterpret_cast<GstObject *>(branching->pipeline),
                                                                     gst().gst_structure_new_empty(kNoVideoStream)));
}

QString errorText(GstMessage *message)
{
    GError *error = nullptr;
    gst().gst_message_parse_error(message, &error, nullptr);
    // Copied into a QString before the error is freed.
    const QString text = error ? QString::fromUtf8(error->message) : u"unknown GStreamer error"_s;
    gst().g_clear_error(&error);
    return text;
}

// Until the pipeline has prerolled, that is until the sink holds its first frame.
void awaitPreroll(GstElement *pipeline, std::chrono::milliseconds timeout)
{
    GstBus *bus = gst().gst_element_get_bus(pipeline);
    const std::unique_ptr<GstBus, decltype(&::gst_object_unref)> busRef(bus, gst().gst_object_unref);
    // One deadline for the whole wait: with a timeout of 5000 ms and an unrelated message after
    // 2000, the next pop waits 3000 and not another 5000.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    constexpr auto kWatched =
        GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_EOS | GST_MESSAGE_APPLICATION);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now());
        // Clamped because GstClockTime is unsigned: a negative rest would turn into a huge wait,
        // while 0 only polls.
        const Message message(
            gst().gst_bus_timed_pop_filtered(bus, GstClockTime(std::max<qint64>(left.count(), 0)), kWatched));
        if (!message) throw VideoFrameError(u"the video gave no frame within %1 ms"_s.arg(timeout.count()));
        switch (GST_MESSAGE_TYPE(message.get())) {
        case GST_MESSAGE_ERROR:
            throw VideoFrameError(errorText(message.get()));
        case GST_MESSAGE_EOS:
            throw VideoFrameError(u"the video ended before a frame"_s);
        case GST_MESSAGE_APPLICATION:
            if (gst().gst_message_has_name(message.get(), kNoVideoStream))
                throw VideoFrameError(u"the file has no video stream"_s);
            break;
        case GST_MESSAGE_ASYNC_DONE:
            // Only the pipeline's own message means that its sink has prerolled.
            if (GST_MESSAGE_SRC(message.get()) == reinterpret_cast<GstObject *>(pipeline)) return;
            break;
        default:
            break;
        }
    }
}

QImage imageOf(GstSample *sample)
{
    GstCaps *caps = gst().gst_sample_get_caps(sample);
    GstBuffer *buffer = gst().gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (!caps || !buffer || !gst().gst_video_info_from_caps(&info, caps))
        throw VideoFrameError(u"the video frame cannot be read"_s);
    GstVideoFrame frame;
    if (!gst().gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
        throw VideoFrameError(u"the video frame cannot be read"_s);
    // Wraps the mapped memory without copying it. The stride is passed because rows may be padded
    // beyond four bytes a pixel.
    const QImage view(static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)), GST_VIDEO_FRAME_WIDTH(&frame),
                      GST_VIDEO_FRAME_HEIGHT(&frame), GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGBX8888);
    // A deep copy, needed because the view's memory is gone after the unmap.
    QImage image = view.copy();
    gst().gst_video_frame_unmap(&frame);
    return image;
}

// The sink's format: RGBx of square pixels within `maxSize`.
GstCaps *frameCaps(QSize maxSize)
{
    GstCaps *caps = gst().gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBx", "pixel-aspect-ratio",
                                              gst().fractionType, 1, 1, nullptr);
    // A maxSize of 320 x 1 gives a width range of 1 to 320 and a height fixed at 1.
    const auto setLimit = [caps](const char *field, int limit) {
        // A range needs two different ends.
        if (limit == 1)
            gst().gst_caps_set_simple(caps, field, G_TYPE_INT, 1, nullptr);
        else
            gst().gst_caps_set_simple(caps, field, gst().intRangeType, 1, limit, nullptr);
    };
    setLimit("width", maxSize.width());
    setLimit("height", maxSize.height());
    return caps;
}

// On a worker thread: blocks until the frame is there or the time limit passed.
QImage grabFirstFrame(const QString &videoPath, QSize maxSize, std::chrono::milliseconds timeout)
{
    // Also keeps the ranges in frameCaps valid, whose lower end is 1.
    if (maxSize.width() < 1 || maxSize.height() < 1) throw VideoFrameError(u"no room for a frame"_s);
    try {
        // Loading first turns a missing GStreamer into a VideoFrameError; once this has succeeded,
        // gst() cannot throw in the callbacks or deleters.
        GstRuntime::api();
    } catch (const GstRuntimeError &error) {
        throw VideoFrameError(error.message());
    }
    // Declared before the pipeline, so it outlives the streaming threads that use it.
    Branching branching;
    const Pipeline pipeline(gst().gst_pipeline_new("video-frame"));
    branching.pipeline = pipeline.get();
    GstElement *decode = addElement(pipeline.get(), "uridecodebin");
    GstElement *convert = addElement(pipeline.get(), "videoconvert");
    GstElement *scale = addElement(pipeline.get(), "videoscale");
    GstElement *sink = addElement(pipeline.get(), "appsink");
    // Set before the decoder starts, since onPadAdded reads it.
    branching.videoInput = convert;

    // Always a file: URI, so the decoder never reaches for the network.
    const QByteArray uri = QUrl::fromLocalFile(videoPath).toEncoded();
    gst().g_object_set(decode, "uri", uri.constData(), nullptr);
    GstCaps *caps = frameCaps(maxSize);
    gst().g_object_set(sink, "caps", caps, "sync", FALSE, nullptr);
    // The sink's property keeps its own reference.
    gst().gst_caps_unref(caps);
    // The decoder is left out: its pads appear only once it has looked into the file, and
    // onPadAdded links them then.
    if (!gst().gst_element_link_many(convert, scale, sink, nullptr))
        throw VideoFrameError(u"the frame pipeline cannot be linked"_s);
    // Connected before the state change, or the first pads could appear unnoticed.
    gst().g_signal_connect_data(decode, "pad-added", G_CALLBACK(onPadAdded), &branching, nullptr, GConnectFlags(0));
    gst().g_signal_connect_data(decode, "no-more-pads", G_CALLBACK(onNoMorePads), &branching, nullptr,
                                GConnectFlags(0));

    // PAUSED is enough to make the sink preroll one frame without playing. On failure the bus may
    // hold the reason.
    if (gst().gst_element_set_state(pipeline.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        GstBus *bus = gst().gst_element_get_bus(pipeline.get());
        const Message error(gst().gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR));
        gst().gst_object_unref(bus);
        throw VideoFrameError(error ? errorText(error.get()) : u"the video cannot be opened"_s);
    }
    awaitPreroll(pipeline.get(), timeout);
    // No wait is needed, as the preroll has completed.
    GstSample *sample = gst().gst_app_sink_try_pull_preroll(reinterpret_cast<GstAppSink *>(sink), 0);
    if (!sample) throw VideoFrameError(u"the video gave no frame"_s);
    const auto unref = [](GstSample *held) { gst().gst_sample_unref(held); };
    // Releases the sample even when imageOf throws.
    const std::unique_ptr<GstSample, decltype(unref)> sampleRef(sample, unref);
    return imageOf(sample);
}

void writeJpeg(const QImage &image, const QString &targetPath, int quality)
{
    // Writes to a temporary file that replaces the target only at commit, so a failed encoding
    // leaves an existing file as it was.
    QSaveFile file(targetPath);
    if (!file.open(QIODevice::WriteOnly))
        throw VideoFrameError(u"cannot write %1: %2"_s.arg(targetPath, file.errorString()));
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image)) throw VideoFrameError(u"cannot encode the frame: "_s + writer.errorString());
    if (!file.commit()) throw VideoFrameError(u"cannot write %1: %2"_s.arg(targetPath, file.errorString()));
}
} // namespace

GstVideoFrameGrabber::GstVideoFrameGrabber(GstVideoFrameGrabberTimings timings)
    : m_timings(timings)
{
}

QCoro::Task<> GstVideoFrameGrabber::writeJpegFrame(QString videoPath, QString targetPath, QSize maxSize, int quality)
{
    const auto timeout = m_timings.frameTimeout;
    // The job captures values and not this object. The frame is grabbed before writeJpeg is
    // entered, so a failed grab never touches the target.
    return runInBackground([videoPath = std::move(videoPath), targetPath = std::move(targetPath), maxSize, quality,
                            timeout] { writeJpeg(grabFirstFrame(videoPath, maxSize, timeout), targetPath, quality); });
}

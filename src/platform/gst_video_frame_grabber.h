#pragma once

#include "platform/video_frame_grabber.h"

#include <chrono>

struct GstVideoFrameGrabberTimings
{
    // A file that only looks like a video may never give a frame.
    std::chrono::milliseconds frameTimeout = std::chrono::seconds(10);
};

// Video frames through a GStreamer pipeline of their own for each call:
// uridecodebin → videoconvert → videoscale → appsink, the sink asking for
// 8-bit RGBx with square pixels within the size limit (videoscale keeps the
// proportions). The pipeline prerolls and stops: the frame is the first one
// decoded. Streams other than the first video stream drain into fakesinks.
// The pipeline runs on a worker thread; the event loop never waits for it.
class GstVideoFrameGrabber : public VideoFrameGrabber
{
public:
    explicit GstVideoFrameGrabber(GstVideoFrameGrabberTimings timings = {});

    QCoro::Task<> writeJpegFrame(QString videoPath, QString targetPath, QSize maxSize, int quality) override;

private:
    GstVideoFrameGrabberTimings m_timings;
};

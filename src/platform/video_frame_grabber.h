#pragma once

#include "core/utils/text_error.h"

#include <QCoroTask>
#include <QSize>
#include <QString>

// Why a video gave no frame: the media framework's own text, or what was missing.
class VideoFrameError : public TextError
{
public:
    using TextError::TextError;
};

// Takes one frame of a local video file (which one is the grabber's choice)
// and writes it as a JPEG file.
class VideoFrameGrabber
{
public:
    virtual ~VideoFrameGrabber() = default;

    // Writes the frame to `targetPath`, scaled down to fit within `maxSize`
    // with its proportions kept (a smaller frame keeps its size), as JPEG of
    // `quality` (0 to 100). Throws VideoFrameError when there is no frame to
    // write; nothing is left at `targetPath` then.
    virtual QCoro::Task<> writeJpegFrame(QString videoPath, QString targetPath, QSize maxSize, int quality) = 0;
};

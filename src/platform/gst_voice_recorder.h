#pragma once

#include "platform/platform_voice_recorder.h"

#include <QByteArray>
#include <QList>

#include <chrono>
#include <memory>
#include <utility>

// The GStreamer element that delivers the sound to record.
struct GstAudioSource
{
    // The desktop's default input.
    QByteArray factory = "autoaudiosrc";
    // Properties as GStreamer reads them from text, e.g. {"is-live", "true"}.
    QList<std::pair<QByteArray, QByteArray>> properties;
};

struct GstVoiceRecorderTimings
{
    // A sound device that is busy or gone may never start.
    std::chrono::milliseconds startTimeout = std::chrono::seconds(5);
    // The muxer writes the file's index when the stream ends; without it the file does not play.
    std::chrono::milliseconds stopTimeout = std::chrono::seconds(5);
};

// The voice recorder over a GStreamer pipeline of its own:
// source → audioconvert → audioresample → 44 100 Hz stereo → level (every
// 100 ms) → audioconvert → avenc_aac (AAC-LC, 128 000 bit/s) → mp4mux → file.
// Stopping ends the stream and waits until the muxer has finished the file.
class GstVoiceRecorder : public PlatformVoiceRecorder
{
    Q_OBJECT

public:
    explicit GstVoiceRecorder(GstAudioSource source = {}, GstVoiceRecorderTimings timings = {},
                              QObject *parent = nullptr);
    ~GstVoiceRecorder() override;

    // True when the source can be made and reaches the playing state in a
    // pipeline of its own (source → fakesink) within the start time limit.
    QCoro::Task<bool> mayRecord() override;
    QCoro::Task<> start(QString path) override;
    QCoro::Task<> stop() override;
    bool isRecording() const override;
    VoiceAmplitude amplitude() const override;

    class Run;

private:
    GstAudioSource m_source;
    GstVoiceRecorderTimings m_timings;
    std::shared_ptr<Run> m_run;
};

#pragma once

#include "platform/platform_voice_recorder.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct AudioRecorderTimings
{
    // The recorded seconds count up once per tick.
    std::chrono::milliseconds secondTick = std::chrono::seconds(1);
    // How often the loudness is read while recording.
    std::chrono::milliseconds amplitudeInterval = std::chrono::milliseconds(100);
};

// The chat's voice recorder: records one voice message at a time into the
// process's private temporary folder, as "<epoch milliseconds>.m4a", and
// counts the recorded seconds. MediaService owns the one instance.
class AudioRecorderService : public QObject
{
    Q_OBJECT

public:
    using RecorderFactory = std::function<std::unique_ptr<PlatformVoiceRecorder>()>;
    using Timings = AudioRecorderTimings;

    explicit AudioRecorderService(RecorderFactory makeRecorder, Timings timings = {}, QObject *parent = nullptr);
    ~AudioRecorderService() override;

    // The desktop's default sound input, recorded through GStreamer.
    static RecorderFactory defaultRecorderFactory();

    // Granted on the desktop, which asks nobody for the microphone; whether
    // there is one that delivers sound is the recorder's own check at start.
    static bool checkMicrophonePermission() { return true; }
    // Makes the platform recorder once; later calls do nothing. Never fails.
    void initialize();
    // The new recording's file path, or none when the recorder refused or
    // failed (logged). Never throws.
    QCoro::Task<std::optional<QString>> startRecording();
    // The recording's path once its file is finished; none on failure (logged).
    // Does nothing to a recorder that is not recording. Never throws.
    QCoro::Task<std::optional<QString>> stopRecording();
    // Stops and deletes the recording. Never throws.
    QCoro::Task<> cancelRecording();
    // Forgets the recording (timers, seconds, path); a running recorder goes on.
    void reset();
    // Releases the platform recorder and drops the receivers of both signals;
    // the next start makes a new recorder.
    void dispose();

    bool isInitialized() const { return m_initialized; }
    bool isRecording() const { return m_isRecording; }
    int recordSeconds() const { return m_recordSeconds; }
    const std::optional<QString> &currentPath() const { return m_currentPath; }

signals:
    // The recorded seconds, once per second while recording.
    void recordSecondsChanged(int seconds);
    // The loudest channel's peak in dBFS, every 100 ms while recording.
    void amplitudeChanged(double peakDb);

private:
    void cancelTimers();
    void countSecond();
    void readAmplitude();

    RecorderFactory m_makeRecorder;
    Timings m_timings;
    std::unique_ptr<PlatformVoiceRecorder> m_recorder;
    bool m_initialized = false;
    bool m_isRecording = false;
    int m_recordSeconds = 0;
    std::optional<QString> m_currentPath;
    QTimer m_secondsTimer;
    QTimer m_amplitudeTimer;
    // Moves on at every dispose(), so that a start or stop that waited on the
    // released recorder stops there.
    quint64 m_recorderGeneration = 0;
};

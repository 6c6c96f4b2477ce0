#pragma once

#include "core/utils/text_error.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

// A failure of the voice recorder: the sound system's own text, or why a wait ended.
class VoiceRecorderError : public TextError
{
public:
    using TextError::TextError;
};

// The loudness of the last 100 ms of sound, in decibels below full scale
// (0 is the loudest; silence is far below zero).
struct VoiceAmplitude
{
    double peakDb = -100.0;
    double rmsDb = -100.0;
};

// Records the microphone into an AAC-LC file (.m4a: 128 000 bit/s, 44 100 Hz,
// two channels). One recording at a time.
class PlatformVoiceRecorder : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // True when a sound source can be opened and starts delivering sound.
    virtual QCoro::Task<bool> mayRecord() = 0;
    // Starts recording into `path`; completes once sound flows. Throws
    // VoiceRecorderError when the recording cannot start.
    virtual QCoro::Task<> start(QString path) = 0;
    // Ends the recording and completes once the file is whole and playable.
    // Does nothing when nothing records. Throws VoiceRecorderError when the
    // file could not be finished.
    virtual QCoro::Task<> stop() = 0;
    virtual bool isRecording() const = 0;
    // The loudness last measured; throws VoiceRecorderError when nothing records.
    virtual VoiceAmplitude amplitude() const = 0;
};

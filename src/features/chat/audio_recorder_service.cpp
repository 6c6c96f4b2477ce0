/*
 * Drives a platform voice recorder through coroutines, while two timers report the elapsed seconds
 * and the loudness. A start chooses the file path, asks the recorder whether it may record and
 * begins counting only once the recorder has started; a stop halts the counting first and hands
 * the path back. Start and stop both suspend while the recorder works, and dispose() can release
 * it in that time. m_recorderGeneration lets them notice this: each notes the number before it
 * waits and gives up without touching the state if it has changed.
 */
#include "features/chat/audio_recorder_service.h"

#include "core/utils/clock.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/temp_directory.h"
#include "platform/gst_voice_recorder.h"

#include <QFile>
#include <QPointer>

#include <functional>

using namespace Qt::StringLiterals;

namespace {
const auto kAudioRecorderServiceTag = u"AudioRecorderService"_s;
} // namespace

// Only sets up the timers; the recorder itself is made by initialize() or by the first start. The
// timers' connections lead to private methods, so they outlast dispose() and serve the next
// recorder too.
AudioRecorderService::AudioRecorderService(RecorderFactory makeRecorder, Timings timings, QObject *parent)
    : QObject(parent)
    , m_makeRecorder(std::move(makeRecorder))
    , m_timings(timings)
{
    m_secondsTimer.setInterval(m_timings.secondTick);
    m_amplitudeTimer.setInterval(m_timings.amplitudeInterval);
    connect(&m_secondsTimer, &QTimer::timeout, this, &AudioRecorderService::countSecond);
    connect(&m_amplitudeTimer, &QTimer::timeout, this, &AudioRecorderService::readAmplitude);
}

AudioRecorderService::~AudioRecorderService() = default;

AudioRecorderService::RecorderFactory AudioRecorderService::defaultRecorderFactory()
{
    return [] { return std::make_unique<GstVoiceRecorder>(); };
}

void AudioRecorderService::initialize()
{
    // Making a second recorder here would replace the first and end its recording.
    if (m_initialized) return;
    m_recorder = m_makeRecorder();
    m_initialized = true;
    m_isRecording = false;
    Logger::info(u"录音器初始化完成"_s, kAudioRecorderServiceTag);
}

// Walks through permission, a free recorder, path, recorder and start, in that order. The timers
// run and m_isRecording is set only after the last step, so a refused start leaves no counting
// behind.
QCoro::Task<std::optional<QString>> AudioRecorderService::startRecording()
{
    const QPointer self(this);
    const quint64 generation = m_recorderGeneration;
    // The order of the two tests matters: m_recorderGeneration belongs to this object and may be
    // read only while self is still set.
    const std::function<bool()> released = [&] { return !self || generation != m_recorderGeneration; };
    try {
        Logger::info(u"开始录制前检查"_s, kAudioRecorderServiceTag);
        if (!checkMicrophonePermission()) {
            Logger::warning(u"麦克风权限未授予"_s, kAudioRecorderServiceTag);
            co_return std::nullopt;
        }
        // A recording in progress keeps its file, its path and its counting:
        // taking them for a second start would lose the first recording.
        if (m_recorder && m_recorder->isRecording()) {
            Logger::error(u"开始录制失败: "_s + u"a recording is already in progress"_s, kAudioRecorderServiceTag);
            co_return std::nullopt;
        }
        const QString path = TempDirectory::path() + u'/' + QString::number(now().toMSecsSinceEpoch()) + u".m4a"_s;
        // Set before the recorder is asked, so the path stays known after a refusal or a failed
        // start and cancelRecording() can still remove a file left there.
        m_currentPath = path;
        Logger::info(u"录音文件路径: "_s + path, kAudioRecorderServiceTag);
        // Makes up for a missing initialize(), and for the recorder that dispose() released.
        if (!m_recorder) {
            m_recorder = m_makeRecorder();
            m_initialized = true;
        }
        // A non-owning pointer; m_recorder stays the owner. An unchanged generation after a wait
        // means that this recorder is still the one in use.
        const QPointer recorder(m_recorder.get());
        const bool mayRecord = co_await recorder->mayRecord();
        if (released()) co_return std::nullopt;
        if (!mayRecord) {
            Logger::error(u"设备没有麦克风权限"_s, kAudioRecorderServiceTag);
            co_return std::nullopt;
        }
        co_await recorder->start(path);
        if (released()) co_return std::nullopt;
        Logger::info(u"录制开始成功"_s, kAudioRecorderServiceTag);
        m_isRecording = true;
        // The count restarts with each recording, without a signal for the 0: the first one
        // carries 1, a tick later.
        m_recordSeconds = 0;
        m_secondsTimer.start();
        m_amplitudeTimer.start();
        co_return path;
    } catch (const std::exception &error) {
        // An error from a recorder that was released meanwhile is no failure to report, and the
        // members may be gone.
        if (released()) co_return std::nullopt;
        Logger::error(u"开始录制失败: "_s + errorText(error), kAudioRecorderServiceTag);
        cancelTimers();
        co_return std::nullopt;
    }
}

// Without a running recorder it skips the wait and answers the path held so far, which may be
// none. On failure the path stays in m_currentPath, where cancelRecording() finds it.
QCoro::Task<std::optional<QString>> AudioRecorderService::stopRecording()
{
    const QPointer self(this);
    const quint64 generation = m_recorderGeneration;
    // Nothing counts while the file is being finished.
    cancelTimers();
    try {
        if (m_recorder && m_recorder->isRecording()) {
            const QPointer recorder(m_recorder.get());
            co_await recorder->stop();
            if (!self || generation != m_recorderGeneration) co_return std::nullopt;
            Logger::info(u"录音停止成功"_s, kAudioRecorderServiceTag);
        }
        m_isRecording = false;
        // A copy: QCoro 0.8 moves out of an lvalue handed to co_return.
        co_return std::optional<QString>(m_currentPath);
    } catch (const std::exception &error) {
        if (!self || generation != m_recorderGeneration) co_return std::nullopt;
        m_isRecording = false;
        Logger::error(u"停止录制失败: "_s + errorText(error), kAudioRecorderServiceTag);
        co_return std::nullopt;
    }
}

QCoro::Task<> AudioRecorderService::cancelRecording()
{
    const QPointer self(this);
    co_await stopRecording();
    if (!self) co_return;
    // The answer of the stop is not needed: the path is still held after a failed stop, so that
    // file is removed as well.
    if (m_currentPath && QFile::exists(*m_currentPath)) {
        QFile::remove(*m_currentPath);
        Logger::info(u"录音文件已删除"_s, kAudioRecorderServiceTag);
    }
    m_currentPath.reset();
    m_recordSeconds = 0;
}

// Leaves m_isRecording and the recorder alone, so a later stop still ends the recording but has no
// path to answer.
void AudioRecorderService::reset()
{
    cancelTimers();
    m_recordSeconds = 0;
    m_currentPath.reset();
}

void AudioRecorderService::dispose()
{
    m_isRecording = false;
    cancelTimers();
    // Whoever wants the seconds or the loudness of a later recording has to connect again.
    disconnect(this, &AudioRecorderService::recordSecondsChanged, nullptr, nullptr);
    disconnect(this, &AudioRecorderService::amplitudeChanged, nullptr, nullptr);
    // Releasing the recorder ends a running recording at once; its file is abandoned.
    m_recorder.reset();
    ++m_recorderGeneration;
    m_initialized = false;
    m_recordSeconds = 0;
    m_currentPath.reset();
    Logger::info(u"录音器已释放"_s, kAudioRecorderServiceTag);
}

void AudioRecorderService::cancelTimers()
{
    m_secondsTimer.stop();
    m_amplitudeTimer.stop();
}

// Counts timer ticks, not the length of the file.
void AudioRecorderService::countSecond()
{
    ++m_recordSeconds;
    Logger::debug(u"录音时长: %1 秒"_s.arg(m_recordSeconds), kAudioRecorderServiceTag);
    emit recordSecondsChanged(m_recordSeconds);
}

void AudioRecorderService::readAmplitude()
{
    try {
        // Thrown only to reach the handler below: a missing recorder and a failed reading both end
        // as a debug line, and the timer goes on.
        if (!m_recorder) throw VoiceRecorderError(u"no recorder"_s);
        emit amplitudeChanged(m_recorder->amplitude().peakDb);
    } catch (const std::exception &error) {
        Logger::debug(u"获取振幅失败: "_s + errorText(error), kAudioRecorderServiceTag);
    }
}

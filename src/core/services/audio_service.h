#pragma once

#include "platform/mpv_player.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

// Plays one voice or music message at a time. Every play gets a new player;
// the position, the playing state and a loading flag go out on the three
// stream signals, which carry no location: every audio message on screen hears
// the events of whatever message plays and draws its own progress from them.
class AudioService : public QObject
{
    Q_OBJECT

public:
    explicit AudioService(MpvPlayerOptions playerOptions = {}, QObject *parent = nullptr);
    ~AudioService() override;

    // The process instance, created on first use.
    static AudioService &instance();

    // Plays `location`, an "http" address or a local file path, from the
    // start, after ending the source before (playing or paused: position 0,
    // not playing, no source). Completes when it plays; throws when the file is missing
    // ("音频文件不存在") or the player fails. A play overtaken by a newer one
    // ends quietly and leaves the state to it.
    QCoro::Task<> play(QString location);
    // Never throw; failures are logged.
    QCoro::Task<> pause();
    QCoro::Task<> stop();
    // Pauses `location` when it is the one playing, resumes it when it is
    // the one paused, otherwise plays it from the start (ending any other).
    QCoro::Task<> togglePlay(QString location);

    bool isEngineReady() const { return m_engineReady; }
    bool isPlaying() const { return m_isPlaying; }
    // What plays or is paused; null when nothing is.
    const QString &currentUrl() const { return m_currentUrl; }
    double position() const { return m_position; }
    double duration() const { return m_duration; }

signals:
    // The playback position in whole milliseconds.
    void positionStream(double milliseconds);
    void playingStream(bool playing);
    // True while play() opens a message.
    void loadingStream(bool loading);

private:
    void initializeEngine();
    void preparePlayer();
    // Ends a paused or failed source without waiting: its player goes with the next one.
    void releaseCurrent();
    // Plays the paused player on from its position.
    QCoro::Task<> resume();

    MpvPlayerOptions m_playerOptions;
    bool m_engineReady = false;
    // Owned; replaced by every play().
    MpvPlayer *m_player = nullptr;
    QString m_currentUrl;
    bool m_isPlaying = false;
    double m_position = 0;
    double m_duration = 0;
    // Counts play() calls, so that a play overtaken while it waits stops there.
    quint64 m_playGeneration = 0;
};

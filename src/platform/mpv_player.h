#pragma once

#include "core/utils/text_error.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

struct mpv_handle;

// A failure of libmpv: its own error text, or why a wait ended.
class MpvPlayerError : public TextError
{
public:
    using TextError::TextError;
};

struct MpvPlayerOptions
{
    // libmpv's audio output ("ao"); empty leaves the choice to libmpv. Tests
    // use "null", which plays in real time without a sound device.
    QByteArray audioOutput;
    // How long open() waits for the media to load: a remote server may accept
    // the connection and never send a byte.
    std::chrono::milliseconds openTimeout = std::chrono::seconds(30);
};

// One libmpv player for audio: opens one media location, plays, pauses and
// stops it, and reports what libmpv observes as signals on the thread that
// made it. libmpv's own configuration, scripts and key bindings stay off,
// since the files it plays come from other people.
//
// libmpv itself is loaded into the process, and the player's libmpv instance
// started, by the player's first operation: making a player costs nothing,
// and a program that never plays never maps libmpv and its codecs.
//
// libmpv wakes the player from its own threads; the player then reads every
// pending event on its own thread.
class MpvPlayer : public QObject
{
    Q_OBJECT

public:
    // A player whose libmpv instance starts with its first operation, which
    // throws MpvPlayerError when libmpv is missing or refuses the options;
    // the next operation then tries again.
    explicit MpvPlayer(MpvPlayerOptions options = {}, QObject *parent = nullptr);
    ~MpvPlayer() override;

    // Loads libmpv and checks once that it can make a player in this process;
    // throws MpvPlayerError with the reason when it cannot.
    static void initializeEngine();

    // The location libmpv opens for `location`: an "http" or "https" address as
    // it is, anything else as the local file it names, written as a "file://"
    // URL (percent-encoded, so "%" and "#" in file names stay themselves).
    static QString mediaUrl(const QString &location);

    // Loads `url` (see mediaUrl) paused, or playing when `play`; once per
    // player (a second load would end the first and fail its wait). Completes when
    // the media is loaded; throws MpvPlayerError with libmpv's reason when it
    // cannot be, when the time limit passes, or when the player is disposed first.
    QCoro::Task<> open(QString url, bool play);
    // Each throws MpvPlayerError when libmpv refuses or the player is disposed.
    QCoro::Task<> play();
    QCoro::Task<> pause();
    // Ends playback of the media; the player stays usable for another open().
    QCoro::Task<> stop();
    // Shuts libmpv down; every pending operation fails. Later calls do nothing.
    void dispose();

    bool isDisposed() const;
    bool isPlaying() const;
    // Playback has reached the end of the media (completed() was emitted).
    bool hasEnded() const;
    // The media's length as libmpv knows it now; 0 while unknown.
    qint64 durationMicroseconds() const;

signals:
    // The playback position, as libmpv reports it while playing.
    void positionChanged(qint64 microseconds);
    void durationChanged(qint64 microseconds);
    // Loaded, not paused and not idle.
    void playingChanged(bool playing);
    // Playback reached the end of the media.
    void completed();

private:
    struct Impl;

    // The player's libmpv instance, started on first use; throws
    // MpvPlayerError when it cannot be, or when the player is disposed.
    mpv_handle *handle();
    QCoro::Task<> awaitReply(int result, quint64 id);
    QCoro::Task<> setPaused(bool paused);
    void drainEvents();
    void updatePlaying();

    std::unique_ptr<Impl> d;
};

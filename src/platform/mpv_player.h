#pragma once

#include "core/utils/text_error.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QSize>
#include <QString>
#include <QtQml/qqmlregistration.h>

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
    // Pictures too: libmpv draws them for a video output view (MpvVideoItem),
    // and keeps the last picture shown, paused, when playback reaches the end.
    // Without it the player is audio only.
    bool video = false;
    // Plays the media again from its start each time it ends, without end
    // (libmpv's file loop): a ring tone.
    bool loopFile = false;
};

// How smoothly the pictures came, as libmpv counts them since the media loaded.
struct MpvFrameCounts
{
    // Pictures the output dropped because they came too late.
    qint64 dropped = 0;
    // Pictures shown later than their time.
    qint64 delayed = 0;
};

// One libmpv player: opens one media location, plays, pauses, seeks and
// stops it, and reports what libmpv observes as signals on the thread that
// made it. Audio only, unless its options ask for video. libmpv's own configuration, scripts and key bindings stay off,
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
    QML_ELEMENT
    QML_UNCREATABLE("a player comes from the gallery")

public:
    // A player whose libmpv instance starts with its first operation, which
    // throws MpvPlayerError when libmpv is missing or refuses the options;
    // the next operation then tries again.
    explicit MpvPlayer(MpvPlayerOptions options = {}, QObject *parent = nullptr);
    ~MpvPlayer() override;

    // libmpv instances of players alive now in the process (a video view may
    // hold one a moment past its player's disposal).
    static int liveInstanceCount();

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
    // Moves playback to `milliseconds` from the start of the media.
    QCoro::Task<> seek(qint64 milliseconds);
    // Makes libmpv set up its picture output again: a video output view's
    // renderer that came after the media loaded gets the pictures from now on.
    QCoro::Task<> reloadVideo();
    // Ends playback of the media; the player stays usable for another open().
    QCoro::Task<> stop();
    // Shuts libmpv down; every pending operation fails. Later calls do nothing.
    void dispose();

    bool isDisposed() const;
    bool isPlaying() const;
    // A media is loaded (open() completed and playback has not ended it).
    bool isLoaded() const;
    // open() has asked libmpv for a media that has not loaded yet.
    bool isOpening() const;
    // Playback has reached the end of the media loaded last (completed() was emitted).
    bool hasEnded() const;
    // The media's length as libmpv knows it now; 0 while unknown.
    qint64 durationMicroseconds() const;
    bool isVideo() const;
    // The picture's size as shown (after its aspect ratio); empty while unknown.
    QSize videoSize() const;
    MpvFrameCounts frameCounts() const;

    // The libmpv instance a video output view draws from, started if it was
    // not yet; throws as the operations do. The view keeps it while it holds
    // its renderer (libmpv must outlive the renderer), so dispose() stops
    // playback at once but the instance ends only when the last holder lets go.
    std::shared_ptr<mpv_handle> videoOutputHandle();

signals:
    // The playback position, as libmpv reports it while playing.
    void positionChanged(qint64 microseconds);
    void durationChanged(qint64 microseconds);
    // Loaded, not paused and not idle.
    void playingChanged(bool playing);
    void pausedChanged(bool paused);
    // Playback reached the end of the media (a video player stays there, paused).
    void endReachedChanged(bool endReached);
    // Playback reached the end of the media.
    void completed();
    // A media has loaded (isLoaded() is now true).
    void loaded();
    // The picture's size as shown; empty before the first picture.
    void videoSizeChanged(QSize size);

private:
    struct Impl;

    // The player's libmpv instance, started on first use; throws
    // MpvPlayerError when it cannot be, or when the player is disposed.
    mpv_handle *handle();
    QCoro::Task<> awaitReply(int result, quint64 id);
    QCoro::Task<> setPaused(bool paused);
    void drainEvents();
    void updatePlaying();
    void markEnded();

    std::unique_ptr<Impl> d;
};

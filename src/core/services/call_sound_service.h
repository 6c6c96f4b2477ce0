#pragma once

#include "platform/mpv_player.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Plays the two call tones: the ring, looped while a call rings (and as the
// caller's ring-back), and the short end tone. The call state machine decides
// when each starts and stops. Every tone gets a new player; a player is taken
// out of its field before it is released, so that of two overlapping calls
// exactly one releases it. Nothing here throws: failures are logged.
class CallSoundService : public QObject
{
    Q_OBJECT

public:
    // One short-sound player, made for one tone. The operations complete when
    // the player has done them and throw when it cannot.
    class Player
    {
    public:
        virtual ~Player() = default;
        // Loop (true) or play once and stop (false); before setSource().
        virtual QCoro::Task<> setLooping(bool looping) = 0;
        virtual QCoro::Task<> setSource(QString path) = 0;
        // Completes once the tone plays.
        virtual QCoro::Task<> play() = 0;
        virtual QCoro::Task<> stop() = 0;
        virtual QCoro::Task<> dispose() = 0;
        virtual bool isDisposed() const = 0;
        // The tone is sounding now.
        virtual bool isPlaying() const = 0;
    };
    using PlayerFactory = std::function<std::shared_ptr<Player>()>;

    // The tones beside the executable under "assets/sounds/", played by
    // libmpv players made with `playerOptions`.
    explicit CallSoundService(MpvPlayerOptions playerOptions = {}, QObject *parent = nullptr);
    // Tests: their own players and tone files.
    CallSoundService(PlayerFactory makePlayer, QString ringSource, QString endSource, QObject *parent = nullptr);
    ~CallSoundService() override;

    // The process instance, created on first use.
    static CallSoundService &instance();
    // "sounds/call_in.mp3" and "sounds/call_end.mp3" of the shipped assets.
    static QString ringAssetPath();
    static QString endAssetPath();
    // A player of one tone over libmpv.
    static std::shared_ptr<Player> makeMpvPlayer(const MpvPlayerOptions &options);

    // Starts the looped ring unless it is on already.
    QCoro::Task<> startRinging();
    // Stops and releases the ring player; nothing when there is none.
    QCoro::Task<> stopRinging();
    // Plays the end tone once; completes when it has started. A request while
    // another end tone is being prepared is skipped.
    QCoro::Task<> playEndCallSound();
    // Stops both tones.
    QCoro::Task<> dispose();

    bool isRinging() const { return m_isRinging; }
    bool isPlayingEnd() const { return m_isPlayingEnd; }

private:
    // Stops, then disposes `player` unless it was disposed already; failures
    // are only worth a debug line.
    static QCoro::Task<> safeReleasePlayer(std::shared_ptr<Player> player);

    PlayerFactory m_makePlayer;
    QString m_ringSource;
    QString m_endSource;
    std::shared_ptr<Player> m_ringPlayer;
    std::shared_ptr<Player> m_endPlayer;
    bool m_isRinging = false;
    bool m_isPlayingEnd = false;
};

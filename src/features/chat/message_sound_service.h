#pragma once

#include "platform/mpv_player.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

// Plays the short sound of a new message. The player is made once, a while
// after start-up, and kept for every later sound.
class MessageSoundService : public QObject
{
    Q_OBJECT

public:
    // `soundFile` empty: the sound shipped with the client (soundAssetPath()).
    explicit MessageSoundService(MpvPlayerOptions playerOptions = {}, QString soundFile = {},
                                 QObject *parent = nullptr);
    ~MessageSoundService() override;

    // The process instance, created on first use.
    static MessageSoundService &instance();

    // The message sound beside the executable: "assets/sounds/message.mp3".
    static QString soundAssetPath();

    // Makes the message-sound player unless that has succeeded already. Never
    // throws: a failure is logged and the next call tries again.
    void initialize();

    // Plays the sound once from its start; completes once it plays or has
    // failed (logged), never throws. A request while another is starting is
    // dropped, not queued.
    virtual QCoro::Task<> playMessageSound();

    bool isInitialized() const { return m_player != nullptr; }
    // The message-sound player; null until initialize() succeeds.
    MpvPlayer *player() const { return m_player; }

private:
    MpvPlayerOptions m_playerOptions;
    QString m_soundFile;
    // Owned. An audio-only player (MpvPlayer never opens video), idle between sounds.
    MpvPlayer *m_player = nullptr;
    // A sound is starting: set until it plays or fails.
    bool m_playing = false;
};

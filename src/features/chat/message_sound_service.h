#pragma once

#include "platform/mpv_player.h"

#include <QObject>

// Plays the short sound of a new message. The player is made once, a while
// after start-up, and kept for every later sound.
class MessageSoundService : public QObject
{
    Q_OBJECT

public:
    explicit MessageSoundService(MpvPlayerOptions playerOptions = {}, QObject *parent = nullptr);
    ~MessageSoundService() override;

    // The process instance, created on first use.
    static MessageSoundService &instance();

    // Makes the message-sound player unless that has succeeded already. Never
    // throws: a failure is logged and the next call tries again.
    void initialize();

    bool isInitialized() const { return m_player != nullptr; }
    // The message-sound player; null until initialize() succeeds.
    MpvPlayer *player() const { return m_player; }

private:
    MpvPlayerOptions m_playerOptions;
    // Owned. An audio-only player (MpvPlayer never opens video), idle between sounds.
    MpvPlayer *m_player = nullptr;
};

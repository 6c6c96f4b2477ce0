#pragma once

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

class MpvPlayer;
class ScreenSaverInhibitor;
class WindowManager;

// What a video output view does for the player it shows: keeps the screen
// awake while the player plays, and pauses it when the main window goes to
// the background (minimised, or hidden to the tray). A mere loss of focus
// does not pause, and nothing resumes playback when the window comes back.
class VideoPlaybackGuard : public QObject
{
    Q_OBJECT

public:
    // The inhibitor and the window layer are not owned; either may be null.
    VideoPlaybackGuard(ScreenSaverInhibitor *inhibitor, WindowManager *window, QObject *parent = nullptr);
    // Lets the screen saver run again.
    ~VideoPlaybackGuard() override;

    // The player to watch; none lets the screen saver run again.
    void setPlayer(MpvPlayer *player);
    MpvPlayer *player() const { return m_player; }

private:
    void follow(bool playing);
    void pauseForBackground(const QString &why);
    // A loss of focus: pauses only when the window turns out hidden or minimised.
    QCoro::Task<> checkWindow();

    QPointer<ScreenSaverInhibitor> m_inhibitor;
    QPointer<WindowManager> m_window;
    QPointer<MpvPlayer> m_player;
    // Counts player changes, so that a window check that outlives one stops.
    quint64 m_playerGeneration = 0;
    QList<QMetaObject::Connection> m_playerConnections;
};

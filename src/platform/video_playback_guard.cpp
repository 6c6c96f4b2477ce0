/*
 * Links one player's state to the screen saver inhibitor and the main window. setPlayer swaps the
 * watched player along with its connections, and follow passes its playing state to the inhibitor.
 * A minimise or a close request goes straight to pauseForBackground, while a loss of focus first
 * passes through checkWindow, which asks the window for its state and may be overtaken by a change
 * of player.
 */
#include "platform/video_playback_guard.h"

#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "platform/mpv_player.h"
#include "platform/screen_saver_inhibitor.h"
#include "platform/window_manager.h"

using namespace Qt::StringLiterals;

namespace {
const QString kVideoGuardTag = u"VideoPlaybackGuard"_s;

QCoro::Task<> pauseLogged(QPointer<MpvPlayer> player)
{
    // The caller starts this task with an empty continuation, so a failed pause must end here as a
    // warning.
    try {
        if (player) co_await player->pause();
    } catch (const std::exception &error) {
        Logger::warning(u"The video could not be paused: "_s + errorText(error), kVideoGuardTag);
    }
}
} // namespace

VideoPlaybackGuard::VideoPlaybackGuard(ScreenSaverInhibitor *inhibitor, WindowManager *window, QObject *parent)
    : QObject(parent)
    , m_inhibitor(inhibitor)
    , m_window(window)
{
    if (!m_window) return;
    connect(m_window, &WindowManager::minimized, this, [this] { pauseForBackground(u"minimised"_s); });
    // With prevent-close on, a close request hides the window to the tray.
    connect(m_window, &WindowManager::closeRequested, this, [this] { pauseForBackground(u"hidden"_s); });
    connect(m_window, &WindowManager::blurred, this, [this] { QCoro::connect(checkWindow(), this, [] {}); });
}

VideoPlaybackGuard::~VideoPlaybackGuard()
{
    if (m_inhibitor) m_inhibitor->setInhibited(false);
}

void VideoPlaybackGuard::setPlayer(MpvPlayer *player)
{
    if (player == m_player) return;
    for (const auto &connection : std::exchange(m_playerConnections, {}))
        disconnect(connection);
    // Makes a check suspended for the old player give up. Going from A to B and back to A restores
    // the pointer but leaves the count 2 higher, so comparing pointers would miss it.
    ++m_playerGeneration;
    m_player = player;
    // A player that is already playing raises no playingChanged now, so its state is taken over
    // directly.
    follow(player && player->isPlaying());
    if (!player) return;
    // The QPointer goes null without a signal, so destroyed is what releases the screen saver when
    // a player is deleted while playing.
    m_playerConnections = {
        connect(player, &MpvPlayer::playingChanged, this, &VideoPlaybackGuard::follow),
        connect(player, &QObject::destroyed, this, [this] { follow(false); }),
    };
}

void VideoPlaybackGuard::follow(bool playing)
{
    if (m_inhibitor) m_inhibitor->setInhibited(playing);
}

void VideoPlaybackGuard::pauseForBackground(const QString &why)
{
    if (!m_player || !m_player->isPlaying()) return;
    Logger::info(u"Main window "_s + why + u", pausing the video"_s, kVideoGuardTag);
    QCoro::connect(pauseLogged(m_player), this, [] {});
}

QCoro::Task<> VideoPlaybackGuard::checkWindow()
{
    // The guard may be deleted while the task waits, so `self` is tested after each await before a
    // member is read.
    const QPointer self(this);
    const QPointer<WindowManager> window = m_window;
    const quint64 generation = m_playerGeneration;
    if (!window || !m_player || !m_player->isPlaying()) co_return;
    try {
        auto askMinimized = window->isMinimized();
        const bool minimized = co_await askMinimized;
        if (!self || !window || generation != m_playerGeneration) co_return;
        auto askVisible = window->isVisible();
        const bool visible = co_await askVisible;
        if (!self || generation != m_playerGeneration) co_return;
        // A minimised window still counts as visible, hence the two queries. pauseForBackground
        // tests isPlaying again, as playback may have stopped during the waits.
        if (minimized || !visible) pauseForBackground(minimized ? u"minimised"_s : u"hidden"_s);
    } catch (const std::exception &error) {
        Logger::warning(u"The main window's state is unknown: "_s + errorText(error), kVideoGuardTag);
    }
}

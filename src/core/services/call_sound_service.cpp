/*
 * Runs each call tone through the same steps: release the previous player, make a new one, set its
 * loop, then its source, then play. The factory supplies the players; by default they wrap libmpv,
 * while a second constructor accepts another factory and other tone files. Calls can overlap at
 * every co_await, so the start methods keep a local reference to their player and look again at
 * the service, the field and the player's disposed state before going on. Two flags hold back
 * repeated starts, and stopping works by emptying the field and releasing what was in it.
 */
#include "core/services/call_sound_service.h"

#include "core/utils/error_text.h"
#include "core/utils/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
const auto kCallSoundServiceTag = u"CallSoundService"_s;

// One tone over libmpv. libmpv takes the loop as an option of its instance,
// so the MpvPlayer is made when the tone starts, once the loop and the file
// are known. The audio context and player modes of mobile sound libraries
// have no counterpart here: the desktop's sound server mixes the tone in.
class MpvCallSoundPlayer final : public CallSoundService::Player
{
public:
    explicit MpvCallSoundPlayer(MpvPlayerOptions options)
        : m_options(std::move(options))
    {
    }
    ~MpvCallSoundPlayer() override
    {
        // Covers a player that is dropped without dispose(); m_player is null when play() was
        // never reached.
        if (m_player) m_player->dispose();
    }

    QCoro::Task<> setLooping(bool looping) override
    {
        // Only the stored options change. They are read when play() creates the MpvPlayer, so a
        // call after the first play() has no effect on the tone.
        m_options.loopFile = looping;
        co_return;
    }
    QCoro::Task<> setSource(QString path) override
    {
        m_source = std::move(path);
        co_return;
    }
    QCoro::Task<> play() override
    {
        // A release can come between setSource() and play(). Without this check, play() would
        // create a fresh MpvPlayer after dispose() had already run, and the tone would sound with
        // nobody left to stop it.
        if (m_disposed) throw MpvPlayerError(u"the player was disposed"_s);
        if (!m_player) {
            // The first play() creates and opens the player; a later one finds m_player set and
            // resumes that same player without opening the file again.
            m_player = std::make_unique<MpvPlayer>(m_options);
            co_await m_player->open(MpvPlayer::mediaUrl(m_source), true);
        } else {
            co_await m_player->play();
        }
    }
    QCoro::Task<> stop() override
    {
        // Before play() there is no MpvPlayer, and before the file is loaded there is nothing to
        // stop. Both cases complete quietly, and safeReleasePlayer() goes on to dispose().
        if (m_player && m_player->isLoaded()) co_await m_player->stop();
    }
    QCoro::Task<> dispose() override
    {
        m_disposed = true;
        if (m_player) m_player->dispose();
        co_return;
    }
    bool isDisposed() const override { return m_disposed; }
    bool isPlaying() const override { return m_player && m_player->isPlaying(); }

private:
    MpvPlayerOptions m_options;
    QString m_source;
    std::unique_ptr<MpvPlayer> m_player;
    bool m_disposed = false;
};

QString callSoundAssetPath(const QString &name)
{
    // Resolved against the executable's folder, not the working directory: with the program in
    // /opt/app, "call_in.mp3" gives /opt/app/assets/sounds/call_in.mp3.
    return QDir(QCoreApplication::applicationDirPath()).filePath(u"assets/sounds/"_s + name);
}
} // namespace

// The lambda keeps its own copy of the options, so every player it makes starts from the same
// values whatever an earlier tone set in its copy.
CallSoundService::CallSoundService(MpvPlayerOptions playerOptions, QObject *parent)
    : CallSoundService([options = std::move(playerOptions)] { return makeMpvPlayer(options); }, ringAssetPath(),
                       endAssetPath(), parent)
{
}

CallSoundService::CallSoundService(PlayerFactory makePlayer, QString ringSource, QString endSource, QObject *parent)
    : QObject(parent)
    , m_makePlayer(std::move(makePlayer))
    , m_ringSource(std::move(ringSource))
    , m_endSource(std::move(endSource))
{
}

CallSoundService::~CallSoundService() = default;

CallSoundService &CallSoundService::instance()
{
    static CallSoundService service;
    return service;
}

QString CallSoundService::ringAssetPath()
{
    return callSoundAssetPath(u"call_in.mp3"_s);
}

QString CallSoundService::endAssetPath()
{
    return callSoundAssetPath(u"call_end.mp3"_s);
}

std::shared_ptr<CallSoundService::Player> CallSoundService::makeMpvPlayer(const MpvPlayerOptions &options)
{
    return std::make_shared<MpvCallSoundPlayer>(options);
}

QCoro::Task<> CallSoundService::safeReleasePlayer(std::shared_ptr<Player> player)
{
    // The fields are null before the first tone and after a stop, so callers pass on what
    // std::exchange gives them without testing it.
    if (!player) co_return;
    if (!player->isDisposed()) {
        try {
            co_await player->stop();
        } catch (const std::exception &error) {
            Logger::debug(u"[CallSoundService] stop error (ignored): "_s + errorText(error), kCallSoundServiceTag);
        }
    }
    // Asked again because another holder may have disposed the player while stop() was waiting. A
    // stop() that threw also arrives here, so a failed stop does not keep the player from being
    // disposed.
    if (!player->isDisposed()) {
        try {
            co_await player->dispose();
        } catch (const std::exception &error) {
            Logger::debug(u"[CallSoundService] dispose error (ignored): "_s + errorText(error), kCallSoundServiceTag);
        }
    }
}

QCoro::Task<> CallSoundService::startRinging()
{
    if (m_isRinging) {
        Logger::info(u"[CallSoundService] Ringing already playing"_s, kCallSoundServiceTag);
        co_return;
    }
    // The service may be destroyed during a wait. Members may be touched after a co_await only
    // once this pointer has been found non-null.
    const QPointer self(this);
    try {
        Logger::info(u"[CallSoundService] Starting ringing sound"_s, kCallSoundServiceTag);
        co_await safeReleasePlayer(std::exchange(m_ringPlayer, nullptr));
        if (!self) co_return;

        // Held here as well: a stop meanwhile empties the field and releases it.
        const std::shared_ptr<Player> player = m_makePlayer();
        // Stored before the first wait on it, so that stopRinging() can find and release a player
        // that is still being prepared.
        m_ringPlayer = player;
        co_await player->setLooping(true);
        if (!self) co_return;
        co_await player->setSource(m_ringSource);
        if (!self) co_return;

        if (player->isDisposed()) {
            Logger::warning(u"[CallSoundService] Ringing player disposed before play"_s, kCallSoundServiceTag);
            co_return;
        }
        co_await player->play();
        if (!self) co_return;
        // A stop that came while the player started has released it: the
        // ring is off, and the next start must not find it "already playing".
        if (m_ringPlayer != player || player->isDisposed()) {
            Logger::warning(u"[CallSoundService] Ringing player disposed before play"_s, kCallSoundServiceTag);
            co_return;
        }
        // Set only after play() has completed. Two overlapping starts therefore both pass the
        // check at the top; the second takes the first one's player out and releases it, and the
        // first then finds a different player in the field and gives up.
        m_isRinging = true;
        Logger::info(u"[CallSoundService] Ringing sound started (loop mode)"_s, kCallSoundServiceTag);
    } catch (const std::exception &error) {
        if (self)
            Logger::error(u"[CallSoundService] Failed to start ringing sound: "_s + errorText(error),
                          kCallSoundServiceTag);
    }
}

QCoro::Task<> CallSoundService::stopRinging()
{
    // The player is tested as well as the flag: a start still in progress, or one that failed,
    // leaves a player in the field while m_isRinging is false.
    if (!m_isRinging && !m_ringPlayer) co_return;
    try {
        Logger::info(u"[CallSoundService] Stopping ringing sound"_s, kCallSoundServiceTag);
        m_isRinging = false;
        // No member is used after this wait, so no QPointer is needed here.
        co_await safeReleasePlayer(std::exchange(m_ringPlayer, nullptr));
        Logger::info(u"[CallSoundService] Ringing sound stopped"_s, kCallSoundServiceTag);
    } catch (const std::exception &error) {
        Logger::error(u"[CallSoundService] Failed to stop ringing sound: "_s + errorText(error), kCallSoundServiceTag);
    }
}

QCoro::Task<> CallSoundService::playEndCallSound()
{
    if (m_isPlayingEnd) {
        Logger::info(u"[CallSoundService] End call sound already playing, skipping"_s, kCallSoundServiceTag);
        co_return;
    }
    const QPointer self(this);
    // Raised before the first wait, unlike m_isRinging, so a second request is turned away during
    // preparation too. Every path on which the service still exists must lower it again, or no end
    // tone could be played afterwards.
    m_isPlayingEnd = true;
    bool failed = false;
    try {
        Logger::info(u"[CallSoundService] Playing end call sound"_s, kCallSoundServiceTag);
        co_await safeReleasePlayer(std::exchange(m_endPlayer, nullptr));
        if (!self) co_return;

        const std::shared_ptr<Player> player = m_makePlayer();
        m_endPlayer = player;
        if (player->isDisposed()) {
            Logger::warning(u"[CallSoundService] Player was disposed immediately after creation"_s,
                            kCallSoundServiceTag);
            m_isPlayingEnd = false;
            co_return;
        }
        co_await player->setLooping(false);
        if (!self) co_return;
        co_await player->setSource(m_endSource);
        if (!self) co_return;
        if (player->isDisposed()) {
            Logger::warning(u"[CallSoundService] Player was disposed during initialization"_s, kCallSoundServiceTag);
            m_isPlayingEnd = false;
            co_return;
        }
        co_await player->play();
        if (!self) co_return;
        Logger::info(u"[CallSoundService] End call sound played"_s, kCallSoundServiceTag);
    } catch (const std::exception &error) {
        if (!self) co_return;
        Logger::error(u"[CallSoundService] Failed to play end call sound: "_s + errorText(error), kCallSoundServiceTag);
        // C++ does not allow co_await inside a catch handler, so the failure is only noted here
        // and the player is released after the block.
        failed = true;
    }
    if (failed) {
        co_await safeReleasePlayer(std::exchange(m_endPlayer, nullptr));
        if (!self) co_return;
    }
    // Lowered once the tone has started, not when it ends. A request made while the tone sounds
    // therefore replaces its player and starts the tone from the beginning.
    m_isPlayingEnd = false;
}

QCoro::Task<> CallSoundService::dispose()
{
    Logger::info(u"[CallSoundService] Disposing"_s, kCallSoundServiceTag);
    m_isRinging = false;
    m_isPlayingEnd = false;
    // Both players are moved to locals before the first wait. The fields are then empty for any
    // call that comes in between, and the rest runs without touching the service.
    auto ring = std::exchange(m_ringPlayer, nullptr);
    auto end = std::exchange(m_endPlayer, nullptr);
    co_await safeReleasePlayer(std::move(ring));
    co_await safeReleasePlayer(std::move(end));
}

#include "features/chat/message_sound_service.h"

#include "core/utils/error_text.h"
#include "core/utils/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
const auto kMessageSoundServiceTag = u"MessageSoundService"_s;
const auto kMessageSoundAsset = u"assets/sounds/message.mp3"_s;
} // namespace

MessageSoundService::MessageSoundService(MpvPlayerOptions playerOptions, QString soundFile, QObject *parent)
    : QObject(parent)
    , m_playerOptions(std::move(playerOptions))
    , m_soundFile(soundFile.isEmpty() ? soundAssetPath() : std::move(soundFile))
{
}

MessageSoundService::~MessageSoundService() = default;

MessageSoundService &MessageSoundService::instance()
{
    static MessageSoundService service;
    return service;
}

QString MessageSoundService::soundAssetPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(kMessageSoundAsset);
}

void MessageSoundService::initialize()
{
    if (m_player) {
        Logger::info(u"消息提示音播放器已初始化"_s, kMessageSoundServiceTag);
        return;
    }
    // MpvPlayer's construction is the whole set-up, the audio-only mode
    // included: a player exists only once it is usable, so a failed attempt
    // leaves no half-made one behind to dispose of.
    try {
        m_player = new MpvPlayer(m_playerOptions, this);
    } catch (const std::exception &error) {
        Logger::error(u"消息提示音播放器初始化失败: "_s + errorText(error), kMessageSoundServiceTag);
        return;
    }
    Logger::info(u"消息提示音播放器初始化完成"_s, kMessageSoundServiceTag);
}

QCoro::Task<> MessageSoundService::playMessageSound()
{
    if (m_playing) co_return;
    if (!m_player) initialize();
    if (!m_player) {
        Logger::error(u"消息提示音播放器不可用"_s, kMessageSoundServiceTag);
        co_return;
    }
    // Checked each time: a missing file is worth its own line, and the next
    // sound looks again.
    const QString soundFile = m_soundFile;
    if (!QFileInfo(soundFile).isFile()) {
        Logger::error(u"消息提示音文件不存在: "_s + soundFile, kMessageSoundServiceTag);
        co_return;
    }

    m_playing = true;
    // libmpv has no audio-session profile to set here: the desktop's sound
    // server mixes the sound in with whatever else plays.
    const QPointer self(this);
    const QPointer<MpvPlayer> player(m_player);
    QString failure;
    try {
        co_await player->stop();
        // The player goes only with this service; a disposed one throws.
        if (player) co_await player->open(MpvPlayer::mediaUrl(soundFile), true);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self) co_return;
    m_playing = false;
    if (!failure.isEmpty()) Logger::error(u"消息提示音播放失败: "_s + failure, kMessageSoundServiceTag);
}

#include "features/chat/message_sound_service.h"

#include "core/utils/error_text.h"
#include "core/utils/logger.h"

using namespace Qt::StringLiterals;

namespace {
const auto kMessageSoundServiceTag = u"MessageSoundService"_s;
} // namespace

MessageSoundService::MessageSoundService(MpvPlayerOptions playerOptions, QObject *parent)
    : QObject(parent)
    , m_playerOptions(std::move(playerOptions))
{
}

MessageSoundService::~MessageSoundService() = default;

MessageSoundService &MessageSoundService::instance()
{
    static MessageSoundService service;
    return service;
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

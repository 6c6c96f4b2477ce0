#include "features/chat/outgoing_message.h"

#include "core/utils/clock.h"

#include <QSet>

#include <chrono>

using namespace Qt::StringLiterals;

namespace {
constexpr int kMicrosPerMilli = 1000;
} // namespace

// Acknowledgements, refusals and the failed-message queue find a send by this
// id, so no two sends of the process share one: an id already issued takes
// the next free microsecond part of its millisecond, and once all of them are
// taken a suffix. The ids issued are kept for the life of the process (a
// clock set back would repeat them).
QString nextTempMessageId()
{
    static QSet<QString> issued;
    const qint64 millis = now().toMSecsSinceEpoch();
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const auto micros =
        int(std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count() % kMicrosPerMilli);
    const QString prefix = u"temp_%1_"_s.arg(millis);
    QString id;
    for (int step = 0; step < kMicrosPerMilli; ++step) {
        id = prefix + QString::number((micros + step) % kMicrosPerMilli);
        if (!issued.contains(id)) break;
    }
    for (int suffix = 1; issued.contains(id); ++suffix)
        id = prefix + QString::number(micros) + u'_' + QString::number(suffix);
    issued.insert(id);
    return id;
}

MessageModel localMessage(const QString &tempId, const QString &conversationId, const QString &userId,
                          const QJsonObject &content, const QString &status)
{
    MessageModel message;
    message.objectId = tempId;
    message.conversationId = conversationId;
    message.createdAt = IsoDateTime::fromDateTime(now().toUTC());
    message.userId = userId;
    message.content = content;
    message.status = status;
    return message;
}

qsizetype indexOfMessage(const QList<MessageModel> &messages, const QString &objectId)
{
    for (qsizetype i = 0; i < messages.size(); ++i)
        if (messages.at(i).objectId == objectId) return i;
    return -1;
}

std::optional<MessageModel> findHeldMessage(const QList<MessageModel> &messages, const QString &objectId)
{
    const qsizetype index = indexOfMessage(messages, objectId);
    return index < 0 ? std::nullopt : std::optional(messages.at(index));
}

bool isClosedToNewMessages(const ConversationModel &conversation)
{
    const QString &infoStatus = conversation.info.status;
    const QString &status = conversation.status;
    return infoStatus == QLatin1StringView("dismissed") || status == QLatin1StringView("dismissed") ||
           infoStatus == QLatin1StringView("removed") || status == QLatin1StringView("leave");
}

/*
 * Keeps at most one data channel, under a fixed label, and moves JSON over it both ways. Incoming
 * text and binary messages are decoded and, when they hold an object, reach onMessage as a variant
 * map; outgoing maps are sent as compact JSON once the channel proves to be open. Channels are
 * held by QPointer and not owned, so one may vanish between calls.
 */
#include "features/webrtc/data_channel_manager.h"

#include "features/webrtc/data_channel.h"
#include "features/webrtc/data_channel_message.h"

#include <QDateTime>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

DataChannelManager::DataChannelManager(QObject *parent)
    : QObject(parent)
{
}

DataChannelManager::~DataChannelManager()
{
    // The channels belong to their connections; they only stop talking to us.
    for (const auto &channel : std::as_const(m_channels)) {
        if (!channel) continue;
        // The lambdas set in attachDataChannel capture this, so a channel that outlives the
        // manager must not keep them.
        channel->onTextMessage = nullptr;
        channel->onBinaryMessage = nullptr;
    }
}

const QString &DataChannelManager::controlLabel()
{
    static const QString label = u"control"_s;
    return label;
}

void DataChannelManager::attachDataChannel(DataChannel *channel)
{
    if (!channel) return;
    m_channels.insert(controlLabel(), channel);
    channel->onTextMessage = [this](const QString &text) { deliver(DataChannelMessage::decodeText(text)); };
    channel->onBinaryMessage = [this](const QByteArray &data) { deliver(DataChannelMessage::decodeBinary(data)); };
}

bool DataChannelManager::hasChannel() const
{
    return m_channels.contains(controlLabel());
}

void DataChannelManager::deliver(const std::optional<QJsonObject> &message)
{
    if (message && onMessage) onMessage(message->toVariantMap());
}

QCoro::Task<> DataChannelManager::sendControlMessage(SignalType signalType)
{
    QVariantMap frame;
    frame.insert(u"type"_s, signalTypeName(signalType));
    frame.insert(u"timestamp"_s, QDateTime::currentMSecsSinceEpoch());
    co_await sendMessage(std::move(frame));
}

QCoro::Task<> DataChannelManager::sendMessage(QVariantMap map)
{
    const QPointer<DataChannel> channel = m_channels.value(controlLabel());
    // An entry can outlast its channel, so a deleted channel is reported just like a missing one.
    if (!m_channels.contains(controlLabel()) || !channel)
        throw DataChannelError(u"Data channel not found: "_s + controlLabel());
    if (channel->state() != DataChannel::State::open)
        throw DataChannelError(u"Data channel is not open: "_s + controlLabel());
    channel->sendText(
        QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact)));
    co_return;
}

// The label is taken by value so that the coroutine has its own copy after the wait.
QCoro::Task<> DataChannelManager::closeChannel(QString label)
{
    if (!m_channels.contains(label)) co_return;
    // The manager may be destroyed during the wait; m_channels is touched again only if it still
    // stands.
    const QPointer self(this);
    if (const QPointer<DataChannel> channel = m_channels.value(label)) co_await channel->close();
    if (self) m_channels.remove(label);
}

QCoro::Task<> DataChannelManager::closeAllChannels()
{
    const QPointer self(this);
    // A copy of the keys, because closeChannel removes entries while the loop runs.
    const QStringList labels = m_channels.keys();
    for (const QString &label : labels) {
        co_await closeChannel(label);
        if (!self) co_return;
    }
}

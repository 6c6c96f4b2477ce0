#pragma once

#include "features/webrtc/signal_type.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class DataChannel;

// The "control" data channel of a one-to-one call: the one the remote side
// opens (this side never opens one). Decodes the JSON objects that arrive on
// it and sends JSON control frames on it.
class DataChannelManager : public QObject
{
    Q_OBJECT

public:
    explicit DataChannelManager(QObject *parent = nullptr);
    ~DataChannelManager() override;

    // The label every channel is kept under, whatever its own.
    static const QString &controlLabel();

    // Keeps `channel` as "control", replacing (without closing) one kept before.
    void attachDataChannel(DataChannel *channel);
    bool hasChannel() const;

    // {"type": the signal's name, "timestamp": now in epoch milliseconds}
    QCoro::Task<> sendControlMessage(SignalType signalType);
    // `map` as one JSON text message. Throws DataChannelError "Data channel
    // not found: control" without a channel, "Data channel is not open:
    // control" when it is not open.
    QCoro::Task<> sendMessage(QVariantMap map);
    QCoro::Task<> closeChannel(QString label);
    QCoro::Task<> closeAllChannels();

    // Each decoded message, on the UI thread.
    std::function<void(const QVariantMap &message)> onMessage;

private:
    void deliver(const std::optional<QJsonObject> &message);

    QMap<QString, QPointer<DataChannel>> m_channels;
};

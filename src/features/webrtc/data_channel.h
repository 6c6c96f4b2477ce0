#pragma once

#include "core/utils/text_error.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class GstThreadBridge;
typedef struct _GstWebRTCDataChannel GstWebRTCDataChannel;

// A data channel refused a message.
class DataChannelError : public TextError
{
public:
    using TextError::TextError;
};

// One WebRTC data channel that the remote side of a peer connection opened.
// Its messages arrive on GStreamer's threads and are handed on here, on the
// UI thread, in the order they came.
class DataChannel : public QObject
{
    Q_OBJECT

public:
    enum class State { connecting, open, closing, closed };

    // Starts listening to `channel` (a reference of its own), on the
    // GStreamer thread that announced it, so that no message is lost before
    // the DataChannel exists. The bridge holds what arrives until then.
    static std::shared_ptr<GstThreadBridge> listen(GstWebRTCDataChannel *channel);
    // Adopts the reference that listen() took.
    DataChannel(GstWebRTCDataChannel *channel, std::shared_ptr<GstThreadBridge> bridge, QObject *parent = nullptr);
    ~DataChannel() override;

    QString label() const;
    State state() const;

    // One text message; throws DataChannelError when the channel refuses it.
    void sendText(const QString &text);
    // Completes once the closing has been started; a second close does nothing.
    QCoro::Task<> close();

    std::function<void(const QString &text)> onTextMessage;
    std::function<void(const QByteArray &data)> onBinaryMessage;

private:
    GstWebRTCDataChannel *m_channel;
    std::shared_ptr<GstThreadBridge> m_bridge;
    bool m_closed = false;
};

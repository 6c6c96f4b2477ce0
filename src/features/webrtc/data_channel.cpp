/*
 * Wraps one GStreamer WebRTC data channel as a QObject. Messages that the channel signals are
 * copied into Qt types in two C callbacks and posted through a GstThreadBridge to the DataChannel
 * attached to it, which hands them to its handler members. listen() has to run first; the
 * constructor then takes the same channel and the bridge it returned, and the destructor undoes
 * both steps. Sending, closing and reading the label or state go straight to the GStreamer object.
 */
#include "features/webrtc/data_channel.h"

#include "features/webrtc/gst_thread_bridge.h"
#include "features/webrtc/gst_webrtc_runtime.h"

using namespace Qt::StringLiterals;

namespace {
const GstWebRtcApi &channelGst()
{
    return GstWebRtcRuntime::api();
}

void dataChannelTextArrived(GstWebRTCDataChannel *, const gchar *text, gpointer data)
{
    // Copied before posting: the text belongs to the signal emission and may be gone once this
    // callback returns. Null text still arrives, as an empty message.
    QString message = QString::fromUtf8(text ? text : "");
    GstThreadBridge::fromUserData(data).post([message = std::move(message)](QObject *target) {
        auto *channel = static_cast<DataChannel *>(target);
        // The handler is looked up when the post runs, not when the message came in, so a message
        // that finds none set is dropped.
        if (channel->onTextMessage) channel->onTextMessage(message);
    });
}

void dataChannelDataArrived(GstWebRTCDataChannel *, GBytes *bytes, gpointer data)
{
    // Stays empty for null bytes, which are posted all the same; otherwise it is a deep copy,
    // independent of the GBytes.
    QByteArray message;
    if (bytes) {
        gsize size = 0;
        const auto *raw = static_cast<const char *>(channelGst().g_bytes_get_data(bytes, &size));
        message = QByteArray(raw, qsizetype(size));
    }
    GstThreadBridge::fromUserData(data).post([message = std::move(message)](QObject *target) {
        auto *channel = static_cast<DataChannel *>(target);
        if (channel->onBinaryMessage) channel->onBinaryMessage(message);
    });
}
} // namespace

std::shared_ptr<GstThreadBridge> DataChannel::listen(GstWebRTCDataChannel *channel)
{
    const GstWebRtcApi &gst = channelGst();
    // The constructor adopts this reference and the destructor drops it, so each listen() has to
    // be followed by exactly one DataChannel.
    gst.gst_object_ref(channel);
    auto bridge = GstThreadBridge::create();
    // Both connections get user data of their own for the same bridge, which GLib hands to the
    // destroy callback when the handler goes.
    gst.g_signal_connect_data(channel, "on-message-string", reinterpret_cast<GCallback>(dataChannelTextArrived),
                              GstThreadBridge::userData(bridge),
                              reinterpret_cast<GClosureNotify>(GstThreadBridge::destroyUserData), GConnectFlags(0));
    gst.g_signal_connect_data(channel, "on-message-data", reinterpret_cast<GCallback>(dataChannelDataArrived),
                              GstThreadBridge::userData(bridge),
                              reinterpret_cast<GClosureNotify>(GstThreadBridge::destroyUserData), GConnectFlags(0));
    return bridge;
}

DataChannel::DataChannel(GstWebRTCDataChannel *channel, std::shared_ptr<GstThreadBridge> bridge, QObject *parent)
    : QObject(parent)
    , m_channel(channel)
    , m_bridge(std::move(bridge))
{
    m_bridge->attach(this);
}

DataChannel::~DataChannel()
{
    m_bridge->detach();
    // The handlers' user data goes with them; the channel may outlive us in webrtcbin.
    channelGst().disconnectHandler(m_channel, reinterpret_cast<void *>(dataChannelTextArrived));
    channelGst().disconnectHandler(m_channel, reinterpret_cast<void *>(dataChannelDataArrived));
    channelGst().g_object_unref(m_channel);
}

QString DataChannel::label() const
{
    gchar *label = nullptr;
    // g_object_get returns a newly allocated copy of the string, hence the g_free below, which
    // accepts null.
    channelGst().g_object_get(m_channel, "label", &label, nullptr);
    QString text = QString::fromUtf8(label ? label : "");
    channelGst().g_free(label);
    return text;
}

DataChannel::State DataChannel::state() const
{
    // Preset so that a read that leaves it untouched reports closed, as the default branch does
    // for other values.
    GstWebRTCDataChannelState state = GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED;
    channelGst().g_object_get(m_channel, "ready-state", &state, nullptr);
    switch (state) {
    case GST_WEBRTC_DATA_CHANNEL_STATE_CONNECTING:
        return State::connecting;
    case GST_WEBRTC_DATA_CHANNEL_STATE_OPEN:
        return State::open;
    case GST_WEBRTC_DATA_CHANNEL_STATE_CLOSING:
        return State::closing;
    default:
        return State::closed;
    }
}

void DataChannel::sendText(const QString &text)
{
    GError *error = nullptr;
    const QByteArray utf8 = text.toUtf8();
    if (channelGst().gst_webrtc_data_channel_send_string_full(m_channel, utf8.constData(), &error)) return;
    // The message is copied out before the GError is freed; a refusal that sets no error gets a
    // fixed reason.
    const QString reason = error ? QString::fromUtf8(error->message) : u"the channel refused the message"_s;
    if (error) channelGst().g_error_free(error);
    throw DataChannelError(reason);
}

QCoro::Task<> DataChannel::close()
{
    if (m_closed) co_return;
    m_closed = true;
    // Only starts the closing handshake: it does not wait for the transport.
    channelGst().gst_webrtc_data_channel_close(m_channel);
}

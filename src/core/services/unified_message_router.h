#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <vector>

struct ContactRequestModel;
struct ConversationInfo;
struct ConversationModel;
struct MessageModel;
struct SignalMessage;

// The route groups frame types fall into; listeners of a group hear every
// frame of its types after the type's own handler.
namespace MessageRouteTypes {
Q_NAMESPACE
enum class MessageRouteType { webrtcSignaling, system, websocket };
Q_ENUM_NS(MessageRouteType)
} // namespace MessageRouteTypes
using MessageRouteTypes::MessageRouteType;

// "MessageRouteType.system", ...
QString messageRouteTypeText(MessageRouteType type);

// The one dispatcher of inbound WebSocket frames. The transport hands it the
// text of every frame (decrypted when sealed); the router decodes it, also
// when several objects are glued together, picks a handler by "type" and
// publishes the handler's typed value on one of its signals. It keeps no chat
// state and never sends anything. Dispatch runs from the event loop after
// routeRawMessage returns, frames in arrival order.
class UnifiedMessageRouter : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("core/models/contact_request_model.h")
    Q_MOC_INCLUDE("core/models/conversation_info.h")
    Q_MOC_INCLUDE("core/models/conversation_model.h")
    Q_MOC_INCLUDE("core/models/message_model.h")
    Q_MOC_INCLUDE("features/webrtc/signal_message.h")
public:
    explicit UnifiedMessageRouter(QObject *parent = nullptr);
    ~UnifiedMessageRouter() override;

    // The process instance, created on first use.
    static UnifiedMessageRouter &instance();

    // Starts dispatching and fills the route table; later calls do nothing.
    // Frames routed before it are lost.
    void initialize();
    // Stops dispatching for good: frames routed afterwards are dropped and the
    // route tables are emptied. The signals stay. A later initialize() starts
    // over with an empty queue.
    void dispose();
    bool isInitialized() const { return m_initialized; }

    // One inbound text message, plain or already decrypted. Never throws.
    void routeRawMessage(const QString &text);
    // One frame already decoded (an opened envelope): dispatched like a
    // decoded text, in the same order, without reading it again.
    void routeMessage(const QJsonObject &frame);

    // The group a frame type belongs to: the eighteen call signalling types,
    // the connection's own frames, and everything else.
    static MessageRouteType routeTypeOf(const QString &type);
    // Hears every frame of the group's types, after the type's handler and
    // before onMessageReceived. Kept until dispose().
    using Listener = std::function<void(const QJsonObject &frame)>;
    void addRouteGroupListener(MessageRouteType group, Listener listener);

signals:
    // {"type": the frame's type, "message": the whole frame}, for every frame
    // that has a type, routed or not, after its handler's event.
    void onMessageReceived(const QJsonObject &event);
    void onNewMessage(const MessageModel &message);
    // {"tempMessageId": data.tempMessageId, "message": data}
    void onMessageSent(const QJsonObject &event);
    void onMessageError(const QJsonObject &data);
    void onSensitiveWarning(const QJsonObject &data);
    void onMessageRecalled(const MessageModel &message);
    void onMessageDeleted(const QJsonObject &data);
    void onMessageRead(const QJsonObject &data);
    void onGroupMemberChange(const QJsonObject &data);
    void onConversationUpdate(const ConversationModel &conversation);
    void onConversationInfoUpdate(const ConversationInfo &info);
    void onConversationUnreadCountUpdate(const QJsonObject &data);
    void onContactUpdate(const QJsonObject &data);
    void onFriendApply(const ContactRequestModel &request);
    void onFriendApplyHandled(const QJsonObject &data);
    void onSignalMessage(const SignalMessage &message);
    void onPongReceived();
    void onPasswordReset();
    void onKickOut();
    // {"code": 401 or 403, "message": text}
    void onAuthError(const QJsonObject &error);

private:
    // A handler may change the frame: the catch-all publishes what it left.
    using Handler = std::function<void(QJsonObject &frame)>;

    void registerDefaultRoutes();
    // Puts a decoded frame on the raw frame stream: it is dispatched from the
    // event loop, after the current step, in arrival order.
    void enqueue(QJsonObject frame);
    void dispatchPending();
    void dispatch(QJsonObject frame);

    // Publishes `publish(data)` when the frame's "data" is an object; a
    // throwing reader loses only this event, logged with `subject`.
    void withData(const QJsonObject &frame, const QString &subject,
                  const std::function<void(const QJsonObject &data)> &publish);
    void handleErrorMessage(const QJsonObject &frame);
    void handleSignalMessage(const QJsonObject &frame);
    void handleCallMessage(const QJsonObject &frame);

    QHash<QString, Handler> m_routes;
    std::array<std::vector<Listener>, 3> m_groupListeners;
    // Frames waiting for their dispatch, oldest first. One queued call
    // dispatches all that wait: a burst of frames costs the event loop one
    // event, not one each.
    std::vector<QJsonObject> m_pendingFrames;
    bool m_dispatchScheduled = false;
    bool m_initialized = false;
};

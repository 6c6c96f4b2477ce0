/*
 * Turns incoming JSON frames into Qt signals, one frame at a time and in order of arrival. Raw
 * text is parsed, or split when it holds several objects, and the frames wait in m_pendingFrames
 * until a queued call dispatches them. Each dispatched frame with a text "type" goes first to the
 * route registered for that type, then to the listeners of its group, and last to the catch-all
 * signal onMessageReceived. Call signalling comes in two shapes, and both are brought to the same
 * SignalMessage signal. initialize() must run before frames arrive, and dispose() returns the
 * router to its silent state.
 */
#include "core/services/unified_message_router.h"

#include "core/models/contact_request_model.h"
#include "core/models/conversation_info.h"
#include "core/models/conversation_model.h"
#include "core/models/message_model.h"
#include "core/models/model_json.h"
#include "core/models/model_parse_error.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/websocket/json_object_splitter.h"
#include "features/webrtc/signal_message.h"

#include <QJsonDocument>
#include <QMetaEnum>
#include <QPointer>

#include <array>
#include <exception>

using namespace Qt::StringLiterals;

namespace {
const QString kUnifiedMessageRouterTag = u"UnifiedMessageRouter"_s;

// Types carried as ordinary signalling frames: the frame's "data" with its
// "type" put in becomes the SignalMessage.
const QStringList kSignalTypes{
    u"callInvite"_s,       u"callAccept"_s,       u"callReject"_s,     u"callCancel"_s,      u"callHangup"_s,
    u"callBusy"_s,         u"callRinging"_s,      u"callNoAnswer"_s,   u"offer"_s,           u"answer"_s,
    u"iceCandidate"_s,     u"conferenceCreate"_s, u"conferenceJoin"_s, u"conferenceLeave"_s, u"mediaState"_s,
    u"screenShareStart"_s, u"screenShareStop"_s,
};

// A "call" frame may name its step only in a status text; the first match wins.
const std::array<std::pair<QString, QString>, 8> kCallStatusTypes{{
    {u"接通"_s, u"callAccept"_s},
    {u"拒绝"_s, u"callReject"_s},
    {u"取消"_s, u"callCancel"_s},
    {u"结束"_s, u"callHangup"_s},
    {u"忙线"_s, u"callBusy"_s},
    {u"响铃"_s, u"callRinging"_s},
    {u"无人"_s, u"callNoAnswer"_s},
    {u"发起"_s, u"callInvite"_s},
}};

// The connection's own frames; every type not here and no signal is "websocket".
const QStringList kSystemTypes{u"ping"_s, u"pong"_s, u"passwordReset"_s, u"kickOut"_s, u"clientStatus"_s};

// Numbers, nulls and absent keys read as empty text, so callers need to test for emptiness only.
QString textOrEmpty(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}
} // namespace

// Gives the qualified name, such as "MessageRouteType.system". A value outside the enum has no key
// and leaves just the prefix.
QString messageRouteTypeText(MessageRouteType type)
{
    return u"MessageRouteType."_s + QString::fromLatin1(QMetaEnum::fromType<MessageRouteType>().valueToKey(int(type)));
}

UnifiedMessageRouter::UnifiedMessageRouter(QObject *parent)
    : QObject(parent)
{
}

UnifiedMessageRouter::~UnifiedMessageRouter() = default;

UnifiedMessageRouter &UnifiedMessageRouter::instance()
{
    static UnifiedMessageRouter router;
    return router;
}

// Repeated calls do nothing until dispose() clears the flag; after that the routes are registered
// afresh.
void UnifiedMessageRouter::initialize()
{
    if (m_initialized) return;
    registerDefaultRoutes();
    m_initialized = true;
}

void UnifiedMessageRouter::dispose()
{
    // Frames waiting for their dispatch are dropped with the rest.
    m_pendingFrames.clear();
    // Listeners go too and must be added again after a new initialize(), while connections to the
    // signals stay. A dispatch already posted still arrives, finds nothing waiting and resets its
    // own flag.
    m_routes.clear();
    for (std::vector<Listener> &listeners : m_groupListeners)
        listeners.clear();
    m_initialized = false;
}

MessageRouteType UnifiedMessageRouter::routeTypeOf(const QString &type)
{
    // "call" is tested by itself because it has its own handler and is not in kSignalTypes. So
    // "offer" and "call" are signalling, "kickOut" is system, and "newMessage" or an unknown type
    // falls through to websocket.
    if (type == u"call"_s || kSignalTypes.contains(type)) return MessageRouteType::webrtcSignaling;
    if (kSystemTypes.contains(type)) return MessageRouteType::system;
    return MessageRouteType::websocket;
}

// May be called before initialize(). A listener added twice is called twice for each frame of its
// group, and dispose() is what removes it.
void UnifiedMessageRouter::addRouteGroupListener(MessageRouteType group, Listener listener)
{
    m_groupListeners[size_t(group)].push_back(std::move(listener));
}

void UnifiedMessageRouter::routeRawMessage(const QString &text)
{
    const QString trimmed = text.trimmed();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
    // A valid array passes the parser without an error but is no frame, hence the second test.
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        enqueue(document.object());
        return;
    }

    const QString reason = error.error == QJsonParseError::NoError ? u"not a JSON object"_s : error.errorString();
    Logger::warning(u"Failed to decode message: "_s + reason, kUnifiedMessageRouterTag);
    Logger::warning(u"Raw message: "_s + trimmed.left(200), kUnifiedMessageRouterTag);
    Logger::warning(u"Failed to decode entire message, trying to parse multiple JSON objects"_s,
                    kUnifiedMessageRouterTag);
    int parsed = 0;
    // Text such as {"type":"ping"}{"type":"pong"} is not one JSON document, so it ends up here.
    // Pieces are queued in the order the splitter returns them.
    for (const JsonObjectSplitter::Piece &piece : JsonObjectSplitter::split(trimmed)) {
        // A broken piece costs only itself: it is logged with its position, and the pieces after
        // it are still tried.
        if (!piece.object) {
            Logger::warning(u"Failed to decode partial message at position %1-%2: %3"_s.arg(piece.start)
                                .arg(piece.end)
                                .arg(piece.text.left(100)),
                            kUnifiedMessageRouterTag);
            continue;
        }
        ++parsed;
        enqueue(*piece.object);
    }
    // Counts the objects handed to enqueue(), which drops them if the router is not initialized.
    Logger::info(u"Parsed %1 JSON objects from message"_s.arg(parsed), kUnifiedMessageRouterTag);
}

// For frames that are already parsed. They join the same queue as raw text, so the order between
// the two entry points is kept.
void UnifiedMessageRouter::routeMessage(const QJsonObject &frame)
{
    enqueue(frame);
}

void UnifiedMessageRouter::enqueue(QJsonObject frame)
{
    // Before initialize() no dispatcher listens: the frame is lost.
    if (!m_initialized) return;
    m_pendingFrames.push_back(std::move(frame));
    // One posted call serves the whole batch: of three frames routed in one step, the first posts
    // it and the other two just join the queue.
    if (m_dispatchScheduled) return;
    m_dispatchScheduled = true;
    // Queued: a subscriber sees an event only after the step that routed the frame.
    QMetaObject::invokeMethod(this, &UnifiedMessageRouter::dispatchPending, Qt::QueuedConnection);
}

void UnifiedMessageRouter::dispatchPending()
{
    // Cleared before the frames run. If it were still set, a frame routed by a subscriber would
    // post no call and would sit in the queue until a later frame came.
    m_dispatchScheduled = false;
    // The frames that waited when this call began; one a subscriber routes
    // meanwhile waits for the next call, as it would have waited for its own.
    const std::vector<QJsonObject> frames = std::exchange(m_pendingFrames, {});
    // A subscriber may destroy the router while handling a frame; the guard stops the loop before
    // the next frame touches it. The batch is a local, so it outlives the router.
    const QPointer self(this);
    for (const QJsonObject &frame : frames) {
        if (!self) return;
        dispatch(frame);
    }
}

// Takes its own copy because a route may change the frame; the group listeners and the catch-all
// then see the changed one.
void UnifiedMessageRouter::dispatch(QJsonObject frame)
{
    // Frames queued before dispose() are dropped with the rest.
    if (!m_initialized) return;
    const QJsonValue typeValue = frame.value(u"type"_s);
    // Without a text type there is nothing to look up, so neither listeners nor the catch-all hear
    // of the frame.
    if (!typeValue.isString()) {
        Logger::warning(u"Message type is null"_s, kUnifiedMessageRouterTag);
        return;
    }
    const QString type = typeValue.toString();
    try {
        const auto route = m_routes.constFind(type);
        // A type without a route is no error: it still reaches its group's listeners and
        // onMessageReceived.
        if (route != m_routes.constEnd()) (*route)(frame);
        // Copied: a listener may add another one to its group.
        const std::vector<Listener> listeners = m_groupListeners[size_t(routeTypeOf(type))];
        for (const Listener &listener : listeners)
            listener(frame);
        // The catch-all event wraps the whole frame, not just its "data": {"type": ..., "message":
        // frame}.
        QJsonObject event;
        event.insert(u"type"_s, type);
        event.insert(u"message"_s, frame);
        emit onMessageReceived(event);
    } catch (const std::exception &error) {
        // An exception that gets this far ends this frame's remaining steps, but the next frame in
        // the batch is still dispatched.
        Logger::error(u"Error routing message: "_s + errorText(error), kUnifiedMessageRouterTag);
    }
}

// Runs `publish` at once with the frame's "data" object; `subject` serves only the log text.
// Exceptions are caught here rather than in dispatch(), so a body that fails to parse as a model
// still reaches the group listeners and the catch-all.
void UnifiedMessageRouter::withData(const QJsonObject &frame, const QString &subject,
                                    const std::function<void(const QJsonObject &data)> &publish)
{
    const QJsonValue data = frame.value(u"data"_s);
    // Absent, null or non-object data ends the route without a log entry.
    if (!data.isObject()) return;
    try {
        publish(data.toObject());
    } catch (const std::exception &error) {
        Logger::error(u"Failed to handle "_s + subject + u": "_s + errorText(error), kUnifiedMessageRouterTag);
    }
}

// Inserting under an existing type replaces its handler, so one type has one route. Handlers take
// the frame by reference, which lets a route alter what later steps see.
void UnifiedMessageRouter::registerDefaultRoutes()
{
    m_routes.insert(u"newMessage"_s, [this](QJsonObject &frame) {
        withData(frame, u"new message"_s,
                 [this](const QJsonObject &data) { emit onNewMessage(MessageModel::fromJson(data)); });
    });
    m_routes.insert(u"messageSent"_s, [this](QJsonObject &frame) {
        withData(frame, u"message sent"_s, [this](const QJsonObject &data) {
            QJsonObject event;
            // Lifted out beside the message so that a listener can match the reply to its pending
            // entry. If the data has no such key, the undefined value adds none to the event.
            event.insert(u"tempMessageId"_s, data.value(u"tempMessageId"_s));
            event.insert(u"message"_s, data);
            emit onMessageSent(event);
        });
    });
    m_routes.insert(u"messageError"_s, [this](QJsonObject &frame) {
        withData(frame, u"message error"_s, [this](const QJsonObject &data) { emit onMessageError(data); });
    });
    m_routes.insert(u"sensitiveWarning"_s, [this](QJsonObject &frame) {
        withData(frame, u"sensitive warning"_s, [this](const QJsonObject &data) { emit onSensitiveWarning(data); });
    });
    m_routes.insert(u"messageRead"_s, [this](QJsonObject &frame) {
        withData(frame, u"message read"_s, [this](const QJsonObject &data) { emit onMessageRead(data); });
    });
    m_routes.insert(u"messageRecalled"_s, [this](QJsonObject &frame) {
        withData(frame, u"message recalled"_s,
                 [this](const QJsonObject &data) { emit onMessageRecalled(MessageModel::fromJson(data)); });
    });
    m_routes.insert(u"messageDeleted"_s, [this](QJsonObject &frame) {
        withData(frame, u"message deleted"_s, [this](const QJsonObject &data) { emit onMessageDeleted(data); });
    });
    // Two type names announce the same thing, so they share one handler and one signal.
    const Handler friendApply = [this](QJsonObject &frame) {
        withData(frame, u"friend apply"_s,
                 [this](const QJsonObject &data) { emit onFriendApply(ContactRequestModel::fromJson(data)); });
    };
    m_routes.insert(u"friendApply"_s, friendApply);
    m_routes.insert(u"contactRequest"_s, friendApply);
    m_routes.insert(u"contactRequestHandled"_s, [this](QJsonObject &frame) {
        withData(frame, u"friend apply handled"_s,
                 [this](const QJsonObject &data) { emit onFriendApplyHandled(data); });
    });
    m_routes.insert(u"conversationMemberChange"_s, [this](QJsonObject &frame) {
        withData(frame, u"conversation member change"_s,
                 [this](const QJsonObject &data) { emit onGroupMemberChange(data); });
    });
    m_routes.insert(u"conversationUpdated"_s, [this](QJsonObject &frame) {
        // The update never carries the peer: the chat store keeps the one it
        // has. Dropped in the frame itself, so the catch-all shows it too.
        if (QJsonValue data = frame.value(u"data"_s); data.isObject()) {
            // JSON objects are values: the edit is made on a copy, which has to be put back into
            // the frame to take effect.
            QJsonObject withoutPeer = data.toObject();
            withoutPeer.insert(u"toUser"_s, QJsonValue::Null);
            frame.insert(u"data"_s, withoutPeer);
        }
        withData(frame, u"conversation update"_s,
                 [this](const QJsonObject &data) { emit onConversationUpdate(ConversationModel::fromJson(data)); });
    });
    m_routes.insert(u"conversationInfoUpdated"_s, [this](QJsonObject &frame) {
        withData(frame, u"conversation info update"_s,
                 [this](const QJsonObject &data) { emit onConversationInfoUpdate(ConversationInfo::fromJson(data)); });
    });
    m_routes.insert(u"contactUpdate"_s, [this](QJsonObject &frame) {
        withData(frame, u"contact update"_s, [this](const QJsonObject &data) { emit onContactUpdate(data); });
    });
    m_routes.insert(u"conversationUnreadCountUpdated"_s, [this](QJsonObject &frame) {
        withData(frame, u"unread count update"_s,
                 [this](const QJsonObject &data) { emit onConversationUnreadCountUpdate(data); });
    });
    // This route and the next fire on the type alone; any "data" in the frame is ignored.
    m_routes.insert(u"passwordReset"_s, [this](QJsonObject &) { emit onPasswordReset(); });
    m_routes.insert(u"kickOut"_s, [this](QJsonObject &) { emit onKickOut(); });
    m_routes.insert(u"error"_s, [this](QJsonObject &frame) { handleErrorMessage(frame); });
    // An empty route: a ping raises no signal of its own, yet the system listeners and
    // onMessageReceived still get it.
    m_routes.insert(u"ping"_s, [](QJsonObject &) {});
    m_routes.insert(u"pong"_s, [this](QJsonObject &) { emit onPongReceived(); });
    // One handler fits these types because it reads the type from the frame again.
    for (const QString &type : kSignalTypes)
        m_routes.insert(type, [this](QJsonObject &frame) { handleSignalMessage(frame); });
    m_routes.insert(u"call"_s, [this](QJsonObject &frame) { handleCallMessage(frame); });
}

// Logs each error that has a body, but passes on just the session refusals, as onAuthError.
void UnifiedMessageRouter::handleErrorMessage(const QJsonObject &frame)
{
    const QJsonValue data = frame.value(u"data"_s);
    if (!data.isObject()) {
        Logger::warning(u"Error message with null data"_s, kUnifiedMessageRouterTag);
        return;
    }
    const QJsonObject body = data.toObject();
    const QJsonValue codeValue = body.value(u"code"_s);
    // Clamped like every model number: 1e300 is just another code. Only an
    // exact 401 or 403 is the session's refusal, as for REST replies.
    const int code = codeValue.isDouble() ? ModelJson::intOr(JsonRecord(body), u"code", 0) : 0;
    // Compared as the raw number, not through `code`: 401.5 is no refusal, and the text "401" is
    // none either, since it is not a number and leaves `code` at 0.
    const bool refused = codeValue.isDouble() && (codeValue.toDouble() == 401 || codeValue.toDouble() == 403);
    const QJsonValue messageValue = body.value(u"message"_s);
    const QString message = messageValue.isString() ? messageValue.toString() : u"Unknown error"_s;
    Logger::error(u"Received error message: code=%1, message=%2"_s.arg(code).arg(message), kUnifiedMessageRouterTag);
    if (!refused) return;
    QJsonObject event;
    event.insert(u"code"_s, code);
    event.insert(u"message"_s, message);
    emit onAuthError(event);
}

void UnifiedMessageRouter::handleSignalMessage(const QJsonObject &frame)
{
    const QJsonValue type = frame.value(u"type"_s);
    if (!type.isString()) {
        Logger::warning(u"Signal message with null type"_s, kUnifiedMessageRouterTag);
        return;
    }
    try {
        const QJsonValue data = frame.value(u"data"_s);
        // Frames without a "data" object carry their fields at the top level, so the frame itself
        // serves as the body.
        QJsonObject body = data.isObject() ? data.toObject() : frame;
        // The frame's type overrides one inside the data:
        // {"type":"offer","data":{"sessionId":"s1"}} becomes {"sessionId":"s1","type":"offer"}.
        body.insert(u"type"_s, type);
        emit onSignalMessage(SignalMessage::fromJson(body));
    } catch (const std::exception &error) {
        Logger::error(u"Failed to handle signal message: "_s + errorText(error), kUnifiedMessageRouterTag);
    }
}

// Rebuilds a "call" frame as an ordinary signal message: it finds the real step, completes the
// payload and emits the same signal as handleSignalMessage(). A frame without a sender or a
// recognisable step is logged and dropped.
void UnifiedMessageRouter::handleCallMessage(const QJsonObject &frame)
{
    try {
        const QJsonValue data = frame.value(u"data"_s);
        QJsonObject body = data.isObject() ? data.toObject() : frame;
        const QString senderId = textOrEmpty(body.value(u"senderId"_s));
        if (senderId.isEmpty()) {
            Logger::warning(u"Call message without senderId, skipping"_s, kUnifiedMessageRouterTag);
            return;
        }
        // A missing or non-object payload becomes an empty object, so the lookups below find
        // nothing instead of failing.
        QJsonObject payload = body.value(u"payload"_s).toObject();
        // An explicit type in the payload wins, and the status text is then not looked at.
        QString type = textOrEmpty(payload.value(u"type"_s));
        if (type.isEmpty()) {
            const QString status = textOrEmpty(payload.value(u"callStatus"_s));
            if (status.isEmpty()) {
                Logger::warning(u"Call message without callStatus, skipping"_s, kUnifiedMessageRouterTag);
                return;
            }
            // The order of the table decides when a text holds two of the words: "已取消，通话结束"
            // contains both 取消 and 结束, and gives callCancel because that entry comes first.
            for (const auto &[word, signalType] : kCallStatusTypes) {
                if (status.contains(word)) {
                    type = signalType;
                    break;
                }
            }
        }
        if (type.isEmpty()) {
            Logger::warning(u"Unknown callStatus, skipping"_s, kUnifiedMessageRouterTag);
            return;
        }

        // Replaces the outer "call", if the body is the frame itself, with the step found above.
        body.insert(u"type"_s, type);
        // The caller's details may sit beside the payload instead of in it.
        for (const QString &key : {u"callerName"_s, u"callerAvatar"_s, u"isConference"_s}) {
            // The payload's own value is kept when it has one; null counts as having none. For
            // instance, a "callerName" found only in the body is copied into the payload.
            const QJsonValue own = payload.value(key);
            const QJsonValue outer = body.value(key);
            if ((own.isUndefined() || own.isNull()) && !(outer.isUndefined() || outer.isNull()))
                payload.insert(key, outer);
        }
        // An empty payload is not written back, so the body keeps whatever it had under that key.
        if (!payload.isEmpty()) body.insert(u"payload"_s, payload);

        // Built last, since it must see both the replaced type and the completed payload.
        const SignalMessage message = SignalMessage::fromJson(body);
        Logger::info(u"Handling call message: signalType=%1, sessionId=%2, senderId=%3"_s.arg(
                         type, message.sessionId.value_or(u"null"_s), senderId),
                     kUnifiedMessageRouterTag);
        emit onSignalMessage(message);
    } catch (const std::exception &error) {
        Logger::error(u"Failed to handle call message: "_s + errorText(error), kUnifiedMessageRouterTag);
    }
}

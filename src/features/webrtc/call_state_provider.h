#pragma once

#include "core/models/user_model.h"
#include "features/webrtc/call_session.h"
#include "features/webrtc/room_info.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <functional>
#include <optional>

class CommunicationService;
class WebSocketService;
struct ActiveCallInfo;

// What the provider reaches outside itself; tests hand in their own.
struct CallStateProviderServices
{
    // Set up for the signed-in user by initialize(); none: nothing is set up.
    CommunicationService *communication = nullptr;
    // Told whether a call runs; none: nobody is told.
    WebSocketService *transport = nullptr;
    // Brings the main window to the front; none: nothing happens.
    std::function<void()> showMainWindow;

    // The process facade, WebSocketService and tray.
    static CallStateProviderServices process();
};

// The app-wide call state: the current call session and, in a group call,
// its room. The call engine fills it in; the call layer shows it and answers,
// refuses and ends calls through it; sign-out ends the call under way and
// then forgets the state. Notifies through changed() after every change.
class CallStateProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the root view")
    // A CallSession, or undefined without a call.
    Q_PROPERTY(QVariant currentSession READ qmlCurrentSession NOTIFY changed)
    // A RoomInfo, or undefined outside a group call.
    Q_PROPERTY(QVariant currentRoom READ qmlCurrentRoom NOTIFY changed)

public:
    // Over the process services, looked up when first needed.
    explicit CallStateProvider(QObject *parent = nullptr);
    explicit CallStateProvider(CallStateProviderServices services, QObject *parent = nullptr);
    ~CallStateProvider() override;

    // The most users a group call invites.
    static constexpr qsizetype kMaxGroupCallInvitees = 8;

    const std::optional<CallSession> &currentSession() const { return m_currentSession; }
    // A session exists: one call at a time, ringing and dialling included.
    bool isInCall() const { return m_currentSession.has_value(); }
    const std::optional<RoomInfo> &currentRoom() const { return m_currentRoom; }

    QVariant qmlCurrentSession() const;
    QVariant qmlCurrentRoom() const;

    bool isInitialized() const { return m_initialized; }
    // The signed-in user's token, kept for the call engine; empty before initialize().
    const QString &token() const { return m_token; }

    // Once per sign-in (later calls do nothing until clear()): keeps the token
    // and avatar, sets the communication facade up for the user, has it
    // configure the media engine and make the user's call signalling, hears
    // its call sessions, and notifies. A failure of the facade reaches the
    // caller and leaves the provider uninitialised, so that the next call
    // tries again.
    QCoro::Task<> initialize(QString token, QString userAvatar, QString userId, QString userName);
    // The end of the process: disposes the communication facade.
    void dispose();

    // A call invitation found in the chat history, with the local user as
    // callee; the fields in the order the home page passes them.
    struct PendingCall
    {
        CallType callType = CallType::voice;
        QString calleeId;
        QString calleeName;
        std::optional<QString> callerAvatar;
        QString callerId;
        QString callerName;
        std::optional<QString> conversationId;
        QDateTime createdAt;
        bool isConference = false;
        QString roomId;
        QString sessionId;
    };
    // Makes it the current, ringing session and brings the window forward.
    // False, and nothing changes, when a session already exists.
    bool createSessionFromPendingCall(const PendingCall &call);

    // Answers the current session: it becomes connected from now on. Only
    // logs without one. Virtual, as are the three below, so that the call
    // engine (and tests standing in for it) can take over.
    virtual QCoro::Task<> acceptCall();
    // Refuses the current session and forgets the call; nothing without one.
    virtual QCoro::Task<> rejectCall();
    // Hangs up or leaves the current call and forgets it; only logs without
    // one. An engine's failure reaches the caller, after the call state has
    // been cleaned up all the same.
    virtual QCoro::Task<> endCall();
    // Ends the call under way as the user's hang-up would, before the session
    // goes. Never throws: a failure is logged and the call state cleaned up.
    virtual QCoro::Task<> endCallForLogout();
    // Forgets the call state, the initialised flag, the error text and the
    // stored token; the next sign-in initialises the provider again. Notifies.
    Q_INVOKABLE void clear();

    // Outgoing calls. The call engine takes them over; without it the state
    // stays right (a session is locked and released) and the start fails.
    //
    // Locks a new outgoing one-to-one session ("calling", the user as caller)
    // and makes it current; none when a session exists already.
    virtual std::optional<CallSession> beginOutgoingCall(CallType callType, std::optional<QString> calleeAvatar,
                                                         QString calleeId, QString calleeName, QString conversationId);
    // Runs the locked outgoing call in `conversationId`; throws when it
    // cannot. Here: there is no engine to run it, so it throws.
    virtual QCoro::Task<> startCall(QString conversationId, CallSession session);
    // Aborts the outgoing session `sessionId` and forgets it; nothing for
    // another or no session.
    virtual void cancelOutgoingCall(const QString &sessionId);
    // Starts a group call in `conversationId` inviting `users` (at most
    // kMaxGroupCallInvitees); throws when it cannot. Here: there is no engine.
    virtual QCoro::Task<> startGroupCall(CallType callType, QString conversationId, QList<UserModel> users);
    // Joins the group call under way; throws when the join fails, with
    // "通话已结束" when the call ended during it. Here: there is no engine.
    virtual QCoro::Task<> joinActiveConference(ActiveCallInfo call);

signals:
    void changed();
    // The current session after each change of it; none once it is gone.
    void sessionStream(const std::optional<CallSession> &session);
    // A group call ended, in the conversation `conversationId` (may be empty).
    void conferenceEndedStream(const QString &conversationId);

protected:
    // Makes `session` the current one and notifies.
    void publish(CallSession session);
    // Sets or drops the group call's room and notifies.
    void setCurrentRoom(std::optional<RoomInfo> room);
    // Drops the session and the room and tells the transport that no call
    // runs. Does not emit changed(); sessionStream tells of a session gone.
    void cleanup();

private:
    const CallStateProviderServices &services();
    void setHasActiveCall(bool active);

    std::optional<CallStateProviderServices> m_services;
    std::optional<CallSession> m_currentSession;
    std::optional<RoomInfo> m_currentRoom;
    // What the transport was last told; it is told only of changes.
    bool m_hasActiveCall = false;
    QMetaObject::Connection m_callSessionSubscription;
    bool m_initialized = false;
    // Raised by clear(): an initialize() that waited across it belongs to the previous user.
    quint64 m_generation = 0;
    QString m_token;
    QString m_userAvatar;
    QString m_userId;
    QString m_userName;
};

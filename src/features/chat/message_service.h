#pragma once

#include "core/models/iso_date_time.h"
#include "core/utils/text_error.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class MessageApi;
class MessageNotificationService;
class WebSocketService;
struct MessageModel;

struct MessageServiceTimings
{
    // How long a sent message waits for the server's acknowledgement.
    std::chrono::milliseconds acknowledgementTimeout = std::chrono::seconds(10);
};

// The server refused a message ("messageError"): it is not sent again.
class MessageBlockedException : public TextError
{
public:
    explicit MessageBlockedException(QString message)
        : TextError(std::move(message))
    {
    }
    // "MessageBlockedException: " and the server's text.
    QString toString() const { return QStringLiteral("MessageBlockedException: ") + message(); }
};

// The chat store's sending engine. A message goes out as a "newMessage" frame
// under the temporary id its sender chose and waits for the server's
// acknowledgement of that id. Messages that could not be delivered (socket
// down, no acknowledgement in time) wait in a failed-message queue, in memory
// only, and go out again one at a time when the connection comes back. It
// also passes the store's message calls to MessageApi and its alerts to
// MessageNotificationService.
class MessageService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool connected READ isConnected NOTIFY connectedChanged)
    Q_PROPERTY(int failedMessageCount READ failedMessageCount NOTIFY failedMessageCountChanged)

public:
    using Timings = MessageServiceTimings;
    static constexpr qsizetype kMaxFailedMessages = 100;

    struct Dependencies
    {
        MessageApi &api;
        // The connection whose state decides between sending and queueing;
        // none: always queue.
        WebSocketService *transport = nullptr;
        // Null: the process instance.
        MessageNotificationService *notifications = nullptr;
        Timings timings = {};
    };

    explicit MessageService(Dependencies dependencies, QObject *parent = nullptr);
    ~MessageService() override;

    // Where message sounds and desktop notifications go; null: the process instance.
    void setNotifications(MessageNotificationService *notifications) { m_dependencies.notifications = notifications; }

    // Sends the message and waits for its acknowledgement: true when it came
    // in time. False at once, with the message queued, while the connection
    // is down; false with the message queued after a time-out; false without
    // queueing when the server refused it or the user signed out meanwhile.
    QCoro::Task<bool> sendMessageWithTempId(QJsonObject content, QString conversationId, QString tempMessageId,
                                            QString toUserId, QString userId,
                                            std::optional<QString> replyToMessageId = std::nullopt);
    // The user's resend of a failed message under its old id: it goes out at
    // once (the transport keeps it while offline) and leaves the
    // failed-message queue, so it goes out once. Never queued again.
    QCoro::Task<bool> resendMessage(QJsonObject content, QString conversationId, QString tempMessageId,
                                    std::optional<QString> replyToMessageId, QString toUserId, QString userId);

    // The store matched the server's copy of a message sent under
    // `tempMessageId`: its send succeeds; a send that already timed out
    // leaves the failed-message queue.
    void completePendingMessage(const QString &tempMessageId, const MessageModel &message);
    // The server refused the message: its send fails and it is not queued.
    void failPendingMessage(const QString &tempMessageId, const QString &error);
    // Sign-out: the sends still waiting end with false and queue nothing.
    void clearPendingMessages();
    void clearFailedMessages();
    // Stops hearing the transport; sends still waiting end with false.
    void dispose();

    // Adds an entry to the failed-message queue, replacing those of its
    // "tempMessageId": the keys tempMessageId, conversationId, toUserId,
    // content, userId, replyToMessageId and failedAt. Only the newest
    // kMaxFailedMessages stay. Entries are checked when they are resent.
    void queueFailedMessage(const QJsonObject &entry);
    // Oldest first.
    const QList<QJsonObject> &failedMessages() const { return m_failedMessages; }
    int failedMessageCount() const { return int(m_failedMessages.size()); }
    bool isConnected() const { return m_connected; }
    // Sends waiting for their acknowledgement.
    qsizetype pendingMessageCount() const { return m_pending.size(); }

    // The conversation's newest page; errors are logged and passed on.
    QCoro::Task<QList<MessageModel>> loadMessages(QString conversationId, QString toUserId);
    // The page before the oldest loaded message; errors are logged and passed on.
    QCoro::Task<QList<MessageModel>> loadMoreMessages(QString conversationId, IsoDateTime lastCreatedAt,
                                                      QString lastObjectId, QString toUserId);
    // Errors are logged and passed on.
    QCoro::Task<> deleteMessages(QString conversationId, QStringList messageIds);
    // False on any error.
    QCoro::Task<bool> revokeMessage(QString conversationId, QString messageId);
    // The call messages newer than `sinceMs` (epoch milliseconds); empty on any error.
    QCoro::Task<QList<MessageModel>> getPendingCalls(qint64 sinceMs);

    // A desktop toast for a new message, titled "Brevant".
    QCoro::Task<> showNotification(QString body, QString conversationId, QString messageId);
    // The message sound alone.
    QCoro::Task<> playMessageSound();

signals:
    void connectedChanged();
    void failedMessageCountChanged();
    // Every acknowledgement the store matched, in time or late.
    void messageAcknowledged(const MessageModel &message);

private:
    class PendingAcknowledgement;
    enum class Outcome { acknowledged, timedOut, refused, cancelled, failed };
    struct SendResult
    {
        Outcome outcome;
        QString error;
    };

    // Sends the frame and waits for the id's acknowledgement.
    QCoro::Task<SendResult> sendAndWait(QJsonObject content, QString conversationId, QString tempMessageId,
                                        QString toUserId, QString userId, std::optional<QString> replyToMessageId);
    std::shared_ptr<PendingAcknowledgement> waitFor(const QString &tempMessageId);
    void onConnectionStatus(bool connected);
    QCoro::Task<> resendFailedMessages();
    void removeFailedMessage(const QString &tempMessageId);
    void setFailedMessages(QList<QJsonObject> messages);
    void cancelPending(const QString &why);
    MessageNotificationService &notifications() const;

    Dependencies m_dependencies;
    QHash<QString, std::shared_ptr<PendingAcknowledgement>> m_pending;
    QList<QJsonObject> m_failedMessages; // oldest first
    // The entries the reconnect loop has still to send; a resend or a late
    // acknowledgement takes its entry out here too.
    QList<QJsonObject> m_resendBatch;
    bool m_connected = false;
    bool m_resending = false;
    bool m_resendAgain = false;
    // Raised whenever the waiting sends or the queue are dropped: work begun
    // before belongs to the previous session and ends without queueing.
    quint64 m_session = 0;
    // Holds the transport subscription; deleting it ends the subscription.
    QObject *m_subscription = nullptr;
};

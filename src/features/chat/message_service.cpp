/*
 * Sends chat messages and follows each one by its temporary id until it is acknowledged, refused,
 * timed out or cancelled. A send passes through sendAndWait to the API, then suspends on the wait
 * that waitFor keeps in m_pending; an acknowledgement, a refusal, the timer or a cancel takes that
 * wait out of the map and settles it. Sends that time out, fail or find no connection go to
 * m_failedMessages, which resendFailedMessages works through when a connection is reported.
 * Cancelling or clearing raises m_session, so a coroutine that resumes later can tell that its
 * session has ended.
 */
#include "features/chat/message_service.h"

#include "core/api/message_api.h"
#include "core/models/message_model.h"
#include "core/services/message_notification_service.h"
#include "core/utils/clock.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/shared_result.h"
#include "core/utils/websocket/websocket_service.h"

#include <QTimer>

#include <utility>

using namespace Qt::StringLiterals;

namespace {
const auto kMessageServiceTag = u"MessageService"_s;
const auto kNotificationTitle = u"Brevant"_s;
const auto kTimeoutText = u"消息发送超时"_s;

} // namespace

// In a named namespace: coroutine frames hold them, and their fields need types with linkage.
namespace MessageServiceDetail {
// No acknowledgement came in time.
class AcknowledgementTimeout : public TextError
{
public:
    AcknowledgementTimeout()
        : TextError(kTimeoutText)
    {
    }
};

// The wait was dropped: sign-out, or the service went away.
class SendCancelled : public TextError
{
public:
    using TextError::TextError;
};
} // namespace MessageServiceDetail
using MessageServiceDetail::AcknowledgementTimeout;
using MessageServiceDetail::SendCancelled;

namespace {

// The queued form of a send. isWellFormedEntry and resendFailedMessages read these keys back, and
// the queue matches entries by tempMessageId, so a key has to be renamed in all of them together.
// A send that replies to nothing stores an explicit JSON null.
QJsonObject failedEntry(const QString &tempMessageId, const QString &conversationId, const QString &toUserId,
                        const QJsonObject &content, const QString &userId,
                        const std::optional<QString> &replyToMessageId)
{
    return {{u"tempMessageId"_s, tempMessageId},
            {u"conversationId"_s, conversationId},
            {u"toUserId"_s, toUserId},
            {u"content"_s, content},
            {u"userId"_s, userId},
            {u"replyToMessageId"_s, replyToMessageId ? QJsonValue(*replyToMessageId) : QJsonValue(QJsonValue::Null)},
            {u"failedAt"_s, now().toUTC().toString(Qt::ISODateWithMs)}};
}

// Checks the JSON types alone, so an empty string passes. The reply id may be a string, null (as
// failedEntry writes it) or absent; a number, for example, makes the entry malformed and the
// resend loop drops it.
bool isWellFormedEntry(const QJsonObject &entry)
{
    const QJsonValue reply = entry.value("replyToMessageId"_L1);
    return entry.value("tempMessageId"_L1).isString() && entry.value("conversationId"_L1).isString() &&
           entry.value("toUserId"_L1).isString() && entry.value("userId"_L1).isString() &&
           entry.value("content"_L1).isObject() && (reply.isString() || reply.isNull() || reply.isUndefined());
}
} // namespace

// One temporary id's wait for its acknowledgement. Every send of the id
// waits on the same result, so a resend under an id still waiting joins the
// earlier send instead of leaving it to time out.
class MessageService::PendingAcknowledgement
{
public:
    SharedResult<MessageModel> result;
    // Lives and dies with the wait: once the last shared_ptr to the wait is gone, the timer and
    // its timeout connection go too.
    QTimer timer;
};

MessageService::MessageService(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_dependencies(dependencies)
{
    WebSocketService *transport = m_dependencies.transport;
    if (!transport) return;
    // Read before subscribing, because onConnectionStatus emits connectedChanged only when an
    // event differs from this value.
    m_connected = transport->isConnected();
    // The context object of the subscription. As a child of the service it is deleted with it even
    // if dispose was not called, which matters because the callback holds a bare this.
    m_subscription = new QObject(this);
    transport->subscribe(WebSocketService::Stream::connectionStatus, m_subscription,
                         [this](const QVariant &event) { onConnectionStatus(event.toBool()); });
}

MessageService::~MessageService()
{
    // Settles the waits while the members still exist; otherwise the coroutines suspended on them
    // would be left without a result.
    cancelPending(u"the message service was closed"_s);
}

MessageNotificationService &MessageService::notifications() const
{
    return m_dependencies.notifications ? *m_dependencies.notifications : MessageNotificationService::instance();
}

QCoro::Task<bool> MessageService::sendMessageWithTempId(QJsonObject content, QString conversationId,
                                                        QString tempMessageId, QString toUserId, QString userId,
                                                        std::optional<QString> replyToMessageId)
{
    // Without a connection the message is queued at once, with no wait and no timeout; the false
    // result then means "not sent yet" and the next connection picks it up.
    if (!m_dependencies.transport || !m_dependencies.transport->isConnected()) {
        queueFailedMessage(failedEntry(tempMessageId, conversationId, toUserId, content, userId, replyToMessageId));
        co_return false;
    }
    // Both are taken before suspending. After the await, self tells whether the service still
    // exists and must be checked before any member is read; session tells whether a cancel or
    // clear came in between.
    const QPointer self(this);
    const quint64 session = m_session;
    const SendResult result =
        co_await sendAndWait(content, conversationId, tempMessageId, toUserId, userId, replyToMessageId);
    if (!self) co_return false;
    // A refusal or a cancelled wait ends here and is not queued. Timeouts and other errors break
    // out of the switch to be logged and, within the same session, queued for the next connection.
    switch (result.outcome) {
    case Outcome::acknowledged:
        co_return true;
    case Outcome::refused:
    case Outcome::cancelled:
        co_return false;
    case Outcome::timedOut:
    case Outcome::failed:
        break;
    }
    Logger::error(u"sendMessage error: "_s + result.error, kMessageServiceTag);
    // A sign-out while it waited: the message was the previous user's.
    if (session == m_session)
        queueFailedMessage(failedEntry(tempMessageId, conversationId, toUserId, content, userId, replyToMessageId));
    co_return false;
}

// Unlike sendMessageWithTempId, this neither checks the connection first nor puts a failed message
// back in the queue: after a false result, trying again is up to the caller.
QCoro::Task<bool> MessageService::resendMessage(QJsonObject content, QString conversationId, QString tempMessageId,
                                                std::optional<QString> replyToMessageId, QString toUserId,
                                                QString userId)
{
    // This resend takes over from the queue: the next connection must not send it again.
    removeFailedMessage(tempMessageId);
    const QPointer self(this);
    const SendResult result =
        co_await sendAndWait(content, conversationId, tempMessageId, toUserId, userId, replyToMessageId);
    if (!self) co_return false;
    if (result.outcome == Outcome::acknowledged) co_return true;
    if (result.outcome != Outcome::refused)
        Logger::error(u"resendMessage error: "_s + result.error, kMessageServiceTag);
    co_return false;
}

QCoro::Task<MessageService::SendResult> MessageService::sendAndWait(QJsonObject content, QString conversationId,
                                                                    QString tempMessageId, QString toUserId,
                                                                    QString userId,
                                                                    std::optional<QString> replyToMessageId)
{
    // No co_await stands between this call and waitFor, so an acknowledgement delivered through
    // the event loop finds the wait already registered.
    m_dependencies.api.sendMessage({.tempMessageId = tempMessageId,
                                    .conversationId = conversationId,
                                    .toUserId = toUserId,
                                    .content = content,
                                    .userId = userId,
                                    .replyToMessageId = replyToMessageId});
    const std::shared_ptr<PendingAcknowledgement> pending = waitFor(tempMessageId);
    const SharedResult<MessageModel> acknowledgement = pending->result;
    // Turns the exception that settled the wait into an Outcome. Handlers are tried in order, so
    // the one for std::exception has to stay last or it would swallow the specific cases and
    // report them as failed.
    try {
        co_await acknowledgement;
        co_return SendResult{Outcome::acknowledged, {}};
    } catch (const MessageBlockedException &refusal) {
        co_return SendResult{Outcome::refused, refusal.message()};
    } catch (const AcknowledgementTimeout &timeout) {
        co_return SendResult{Outcome::timedOut, timeout.message()};
    } catch (const SendCancelled &cancelled) {
        co_return SendResult{Outcome::cancelled, cancelled.message()};
    } catch (const std::exception &error) {
        co_return SendResult{Outcome::failed, errorText(error)};
    }
}

std::shared_ptr<MessageService::PendingAcknowledgement> MessageService::waitFor(const QString &tempMessageId)
{
    // operator[] inserts a null pointer for an unknown id, which the next line fills. The
    // reference stays valid only as long as nothing else is inserted into or removed from
    // m_pending.
    std::shared_ptr<PendingAcknowledgement> &pending = m_pending[tempMessageId];
    if (!pending || pending->result.isSettled()) {
        pending = std::make_shared<PendingAcknowledgement>();
        pending->timer.setSingleShot(true);
        // A coarse timer may end the wait up to 5 % early.
        pending->timer.setTimerType(Qt::PreciseTimer);
        // Weak, because the timer belongs to the wait: a shared_ptr captured in the timer's own
        // connection would keep the wait alive through itself.
        const std::weak_ptr<PendingAcknowledgement> waiting = pending;
        connect(&pending->timer, &QTimer::timeout, this, [this, waiting, tempMessageId] {
            const std::shared_ptr<PendingAcknowledgement> expired = waiting.lock();
            if (!expired) return;
            // Removes the entry only if it is still this wait, so that a newer wait under the same
            // id is left alone. The map is updated before the result is settled, so code that
            // reacts to the timeout finds the id free.
            if (m_pending.value(tempMessageId) == expired) m_pending.remove(tempMessageId);
            expired->result.setError(std::make_exception_ptr(AcknowledgementTimeout()));
        });
    }
    // The wait counts from the latest send of the id.
    pending->timer.start(m_dependencies.timings.acknowledgementTimeout);
    return pending;
}

void MessageService::completePendingMessage(const QString &tempMessageId, const MessageModel &message)
{
    const auto found = m_pending.constFind(tempMessageId);
    if (found != m_pending.constEnd()) {
        // This copy keeps the wait alive after the erase, which drops the map's own reference.
        const std::shared_ptr<PendingAcknowledgement> pending = *found;
        m_pending.erase(found);
        pending->timer.stop();
        pending->result.setValue(message);
    } else {
        // Its send timed out and queued it: it arrived after all.
        removeFailedMessage(tempMessageId);
    }
    // Emitted whether or not a send was still waiting, so a late acknowledgement reaches the
    // listeners as well.
    emit messageAcknowledged(message);
}

void MessageService::failPendingMessage(const QString &tempMessageId, const QString &error)
{
    Logger::warning(u"message %1 refused: %2"_s.arg(tempMessageId, error), kMessageServiceTag);
    // take gives a null pointer for an id nobody waits on; the refusal is then logged and nothing
    // else happens. Otherwise the MessageBlockedException becomes Outcome::refused, which keeps
    // the message out of the queue.
    const std::shared_ptr<PendingAcknowledgement> pending = m_pending.take(tempMessageId);
    if (!pending) return;
    pending->timer.stop();
    pending->result.setError(std::make_exception_ptr(MessageBlockedException(error)));
}

void MessageService::clearPendingMessages()
{
    cancelPending(u"signed out"_s);
}

// Empties both the queue and the unsent rest of a running resend batch. Raising the session makes
// that loop stop at its next check and keeps a send still waiting from queueing its message
// afterwards.
void MessageService::clearFailedMessages()
{
    ++m_session;
    m_resendBatch.clear();
    m_resending = false;
    setFailedMessages({});
}

void MessageService::dispose()
{
    // The exchange leaves a null pointer behind, so a second call deletes nothing.
    delete std::exchange(m_subscription, nullptr);
    cancelPending(u"the message service was closed"_s);
}

void MessageService::cancelPending(const QString &why)
{
    // Raised before any wait is settled, so the coroutines that resume see a changed session. The
    // resend loop then returns without clearing m_resending, which is why the flag is reset here;
    // otherwise the next connection would take the loop for still running.
    ++m_session;
    m_resending = false;
    // What the reconnect loop had still to send waits for the next connection.
    if (!m_resendBatch.isEmpty()) setFailedMessages(std::exchange(m_resendBatch, {}) + m_failedMessages);
    // The map is emptied first and the loop runs over the local copy, so a resumed coroutine that
    // touches m_pending cannot disturb the iteration.
    const auto pending = std::exchange(m_pending, {});
    for (const std::shared_ptr<PendingAcknowledgement> &waiting : pending) {
        waiting->timer.stop();
        waiting->result.setError(std::make_exception_ptr(SendCancelled(why)));
    }
}

// Keeps one entry per temporary id, the latest failure last: with [a, b] queued, a failing again
// gives [b, a]. Beyond kMaxFailedMessages the oldest entries are dropped from the front.
void MessageService::queueFailedMessage(const QJsonObject &entry)
{
    QList<QJsonObject> messages = m_failedMessages;
    const QJsonValue id = entry.value("tempMessageId"_L1);
    if (!id.isUndefined() && !id.isNull())
        messages.removeIf([&id](const QJsonObject &queued) { return queued.value("tempMessageId"_L1) == id; });
    messages.append(entry);
    if (messages.size() > kMaxFailedMessages) messages.remove(0, messages.size() - kMaxFailedMessages);
    setFailedMessages(std::move(messages));
}

void MessageService::removeFailedMessage(const QString &tempMessageId)
{
    const auto ofId = [&tempMessageId](const QJsonObject &entry) {
        return entry.value("tempMessageId"_L1).toString() == tempMessageId;
    };
    // The batch is searched too, since a running loop has moved its entries out of
    // m_failedMessages and would otherwise still send this one.
    m_resendBatch.removeIf(ofId);
    QList<QJsonObject> messages = m_failedMessages;
    if (messages.removeIf(ofId) > 0) setFailedMessages(std::move(messages));
}

// Signals a change of the count, not of the content: replacing an entry by another of the same id
// stays silent. It compares with the old list, so callers edit a copy and pass that in.
void MessageService::setFailedMessages(QList<QJsonObject> messages)
{
    const qsizetype before = m_failedMessages.size();
    m_failedMessages = std::move(messages);
    if (m_failedMessages.size() != before) emit failedMessageCountChanged();
}

void MessageService::onConnectionStatus(bool connected)
{
    if (connected != m_connected) {
        m_connected = connected;
        emit connectedChanged();
    }
    // Checked on every connected event, including one that repeats the known state, so a repeated
    // event also starts a resend.
    if (!connected || m_failedMessages.isEmpty()) return;
    if (m_resending) {
        // The loop under way takes the queue again once it is through.
        m_resendAgain = true;
        return;
    }
    resendFailedMessages();
}

QCoro::Task<> MessageService::resendFailedMessages()
{
    const QPointer self(this);
    const quint64 session = m_session;
    m_resending = true;
    do {
        m_resendAgain = false;
        // Those that fail again go back to the queue, for the next connection.
        m_resendBatch = std::exchange(m_failedMessages, {});
        emit failedMessageCountChanged();
        while (!m_resendBatch.isEmpty()) {
            const QJsonObject entry = m_resendBatch.takeFirst();
            if (!isWellFormedEntry(entry)) {
                Logger::error(u"dropping a queued message that cannot be sent: "_s +
                                  entry.value("tempMessageId"_L1).toVariant().toString(),
                              kMessageServiceTag);
                continue;
            }
            const QJsonValue reply = entry.value("replyToMessageId"_L1);
            const std::optional<QString> replyToMessageId =
                reply.isString() ? std::optional(reply.toString()) : std::nullopt;
            QCoro::Task<bool> resend =
                sendMessageWithTempId(entry.value("content"_L1).toObject(), entry.value("conversationId"_L1).toString(),
                                      entry.value("tempMessageId"_L1).toString(), entry.value("toUserId"_L1).toString(),
                                      entry.value("userId"_L1).toString(), replyToMessageId);
            // One message at a time, which keeps the order. If the connection drops while [a, b,
            // c] is sent and a is already acknowledged, b and c fail in turn and are queued again
            // as [b, c].
            co_await std::move(resend);
            // self comes first because m_session is read through it. On a changed session the flag
            // and the batch have already been reset and may belong to a newer loop, so they are
            // left untouched.
            if (!self || session != m_session) co_return;
        }
    } while (m_resendAgain && m_connected && !m_failedMessages.isEmpty());
    m_resending = false;
}

// The parameters are values because the coroutine frame must own them across the suspension. After
// the await only the error and constants are used, so no check for a deleted service is needed.
// Errors are logged and rethrown for the caller to handle.
QCoro::Task<QList<MessageModel>> MessageService::loadMessages(QString conversationId, QString toUserId)
{
    try {
        co_return co_await m_dependencies.api.getMessageHistory(conversationId, false, toUserId);
    } catch (const std::exception &error) {
        Logger::error(u"loadMessages error: "_s + errorText(error), kMessageServiceTag);
        throw;
    }
}

// Passes the time and id of the last message held as the point to continue from; errors reach the
// caller as in loadMessages.
QCoro::Task<QList<MessageModel>> MessageService::loadMoreMessages(QString conversationId, IsoDateTime lastCreatedAt,
                                                                  QString lastObjectId, QString toUserId)
{
    try {
        co_return co_await m_dependencies.api.getMessageHistory(conversationId, true, toUserId, lastCreatedAt,
                                                                lastObjectId);
    } catch (const std::exception &error) {
        Logger::error(u"loadMoreMessages error: "_s + errorText(error), kMessageServiceTag);
        throw;
    }
}

QCoro::Task<> MessageService::deleteMessages(QString conversationId, QStringList messageIds)
{
    try {
        co_await m_dependencies.api.deleteMessages(messageIds, conversationId);
    } catch (const std::exception &error) {
        Logger::error(u"deleteMessages error: "_s + errorText(error), kMessageServiceTag);
        throw;
    }
}

// Failure is reported as false instead of an exception, so a caller has to look at the result.
QCoro::Task<bool> MessageService::revokeMessage(QString conversationId, QString messageId)
{
    try {
        co_await m_dependencies.api.revokeMessage(messageId, conversationId);
        co_return true;
    } catch (const std::exception &error) {
        Logger::error(u"revokeMessage error: "_s + errorText(error), kMessageServiceTag);
        co_return false;
    }
}

// An error yields an empty list, which the caller cannot tell from there being no pending calls;
// the log is the only trace of it.
QCoro::Task<QList<MessageModel>> MessageService::getPendingCalls(qint64 sinceMs)
{
    try {
        co_return co_await m_dependencies.api.getPendingCalls(sinceMs);
    } catch (const std::exception &error) {
        Logger::error(u"getPendingCalls error: "_s + errorText(error), kMessageServiceTag);
        co_return {};
    }
}

QCoro::Task<> MessageService::showNotification(QString body, QString conversationId, QString messageId)
{
    // Named, not a temporary of the await: GCC 12 destroys such a temporary twice.
    const MessageNotification notification{
        .title = kNotificationTitle, .body = body, .conversationId = conversationId, .messageId = messageId};
    auto notify = notifications().notifyNewMessage(false, true, notification);
    co_await notify;
}

// Passes the two flags the other way round from showNotification, and no notification content.
QCoro::Task<> MessageService::playMessageSound()
{
    co_await notifications().notifyNewMessage(true, false);
}

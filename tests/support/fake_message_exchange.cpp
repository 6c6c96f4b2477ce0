/*
 * Plays the server's part in messaging over WebSocket. A newMessage frame becomes an arrival,
 * which is stored, recognised as a resend or refused; a stored one is acknowledged as scripted and
 * pushed to the other members' sockets. Arrivals are addressed by their index, because the list
 * may grow while frames are sent or an acknowledgement waits, and entries are only appended.
 * Scripts are looked up when a message arrives, so they must be set before it. Tests can also
 * inject messages with deliver, and reads, recalls and deletions signalled by the chat routes go
 * out as frames.
 */
#include "fake_message_exchange.h"

#include "core/models/iso_date_time.h"
#include "core/utils/clock.h"
#include "fake_chat_routes.h"
#include "fake_websocket_endpoint.h"

#include <QJsonArray>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// The prefix of an id decides the kind of conversation: these two mark one-to-one and file
// conversations, and any other id counts as a group.
const auto kSingleConversationPrefix = u"sc_"_s;
const auto kFileConversationPrefix = u"file_"_s;

// What the server tells a sender it refuses.
const auto kUnknownConversationText = u"会话不存在"_s;
const auto kNotMemberText = u"你不是该会话的成员"_s;
const auto kDismissedText = u"群聊已解散"_s;
const auto kLeftText = u"你已不在该群聊中"_s;
const auto kDeletedByText = u"对方已将你删除，请重新添加好友"_s;
const auto kDeletedByReason = u"deletedBy"_s;

// The other user of the one-to-one conversation `conversationId` when
// `userId` is one of its two, in the order the ids are written.
std::optional<QString> singleChatPeer(const QString &userId, const QString &conversationId)
{
    if (!conversationId.startsWith(kSingleConversationPrefix) || userId.isEmpty()) return std::nullopt;
    const QString pair = conversationId.mid(kSingleConversationPrefix.size());
    // The user's id is matched at either end instead of splitting at '_', so ids may contain
    // underscores: for the user "a_1", "sc_a_1_b" gives the peer "b".
    QString peer;
    if (pair.startsWith(userId + u'_'))
        peer = pair.mid(userId.size() + 1);
    else if (pair.endsWith(u'_' + userId))
        peer = pair.left(pair.size() - userId.size() - 1);
    if (peer.isEmpty()) return std::nullopt;
    // Just one spelling of a pair is valid, the smaller id first, compared case-sensitively. For
    // the user "a", "sc_b_a" yields the peer "b" but is rejected, because the ordered form is
    // "a_b". A conversation with oneself, "sc_a_a", passes.
    const bool userFirst = QString::compare(userId, peer, Qt::CaseSensitive) <= 0;
    const QString ordered = userFirst ? userId + u'_' + peer : peer + u'_' + userId;
    if (ordered != pair) return std::nullopt;
    return peer;
}

// An id that is misspelt or unknown also counts as a group here; refusal then finds no info for
// it.
bool isGroupConversation(const QString &conversationId)
{
    return !conversationId.startsWith(kSingleConversationPrefix) && !conversationId.startsWith(kFileConversationPrefix);
}
} // namespace

// The endpoint and the routes are held by reference and must outlive this object.
FakeMessageExchange::FakeMessageExchange(FakeWebSocketEndpoint &endpoint, FakeChatRoutes &routes, QObject *parent)
    : QObject(parent)
    , m_endpoint(endpoint)
    , m_routes(routes)
    , m_conversationPushes(endpoint, routes)
{
    connect(&m_endpoint, &FakeWebSocketEndpoint::frameReceived, this, &FakeMessageExchange::receive);
    connect(&m_routes, &FakeChatRoutes::messagesRead, this, &FakeMessageExchange::pushReads);
    connect(&m_routes, &FakeChatRoutes::messageRecalled, this, &FakeMessageExchange::pushRecall);
    connect(&m_routes, &FakeChatRoutes::messagesDeleted, this, &FakeMessageExchange::pushDeletion);
}

FakeMessageExchange::~FakeMessageExchange() = default;

// Applies to messages that match no script by id or by text.
void FakeMessageExchange::setDefaultAcknowledgement(FakeAcknowledgement acknowledgement)
{
    m_defaultAcknowledgement = acknowledgement;
}

// The script is not used up: a resend with the same id is acknowledged by it again.
void FakeMessageExchange::scriptAcknowledgement(const QString &tempMessageId, FakeAcknowledgement acknowledgement)
{
    m_scripts.insert(tempMessageId, acknowledgement);
}

// This is the live list, so a reference to one of its elements may not survive the next message.
const QList<FakeMessageArrival> &FakeMessageExchange::arrivals() const
{
    return m_arrivals;
}

void FakeMessageExchange::scriptAcknowledgementForText(const QString &text, FakeAcknowledgement acknowledgement)
{
    m_scriptsByText.insert(text, acknowledgement);
}

// The pair has a direction: after setRemovedBy("b", "a"), messages from a to b are refused while
// those from b to a still pass.
void FakeMessageExchange::setRemovedBy(const QString &peerId, const QString &userId)
{
    m_removedBy.insert({peerId, userId});
}

const QList<FakeClientReport> &FakeMessageExchange::reports() const
{
    return m_reports;
}

QList<FakeClientReport> FakeMessageExchange::reports(const QString &type) const
{
    QList<FakeClientReport> ofType;
    std::copy_if(m_reports.cbegin(), m_reports.cend(), std::back_inserter(ofType),
                 [&type](const FakeClientReport &report) { return report.type == type; });
    return ofType;
}

void FakeMessageExchange::receive(const FakeWebSocketFrame &frame)
{
    const QString type = frame.type();
    // Frames of other types are ignored without an answer.
    if (type == "newMessage"_L1)
        receiveMessage(frame);
    else if (type == "clientStatus"_L1 || type == "conversationView"_L1)
        record(frame);
}

// Empty when the connection is no longer listed; receiveMessage's arrival then counts as
// malformed.
QString FakeMessageExchange::userOf(int connectionId) const
{
    for (const FakeWebSocketClient &client : m_endpoint.clients())
        if (client.connectionId == connectionId) return client.session.userId;
    return {};
}

void FakeMessageExchange::record(const FakeWebSocketFrame &frame)
{
    const QJsonObject json = frame.json();
    // The user is looked up now and kept in the report, since the connection may be gone by the
    // time a test reads it.
    m_reports.append(FakeClientReport{.connectionId = frame.connectionId,
                                      .userId = userOf(frame.connectionId),
                                      .type = json.value("type"_L1).toString(),
                                      .data = json.value("data"_L1),
                                      .receivedAtMs = frame.receivedAtMs,
                                      .encrypted = frame.encrypted});
    // A copy: a listener may send, and the list grow, while it runs.
    const FakeClientReport report = m_reports.constLast();
    emit reported(report);
}

void FakeMessageExchange::receiveMessage(const FakeWebSocketFrame &frame)
{
    const QJsonObject data = frame.json().value("data"_L1).toObject();
    FakeMessageArrival arrival;
    arrival.connectionId = frame.connectionId;
    arrival.receivedAtMs = frame.receivedAtMs;
    arrival.tempMessageId = data.value("tempMessageId"_L1).toString();
    // The sender is whoever the socket was opened for, never who the frame claims to be.
    arrival.userId = userOf(frame.connectionId);

    // Appended before it is handled, because acknowledge writes the time into the list's entry by
    // index.
    m_arrivals.append(arrival);
    const qsizetype index = m_arrivals.size() - 1;
    handle(m_arrivals[index], data);
    // Copies: a listener may send, and the list grow, while it runs.
    const FakeMessageArrival handled = m_arrivals[index];
    emit arrived(handled);
    // Already set only if the acknowledgement went out without a delay; a delayed one is announced
    // by the timer in acknowledge. Either way arrived comes first.
    if (handled.acknowledgedAtMs) emit acknowledged(handled);
}

void FakeMessageExchange::handle(FakeMessageArrival &arrival, const QJsonObject &data)
{
    const QString conversationId = data.value("conversationId"_L1).toString();
    const QJsonValue content = data.value("content"_L1);
    if (arrival.userId.isEmpty() || arrival.tempMessageId.isEmpty() || conversationId.isEmpty() ||
        !content.isObject()) {
        // Nothing is sent back for such a frame; the outcome in the arrivals is its only trace.
        arrival.outcome = FakeMessageArrival::Outcome::malformed;
        return;
    }
    // The arrival was appended just before this call, so it is the last entry.
    const qsizetype index = m_arrivals.size() - 1;
    // Temporary ids are chosen by clients, so they identify a message only together with the user.
    const std::pair key{arrival.userId, arrival.tempMessageId};
    const FakeAcknowledgement script = scriptOf(arrival.tempMessageId, content.toObject());

    // A resend of a message already stored: it is acknowledged again, not stored twice.
    if (const auto stored = m_stored.constFind(key); stored != m_stored.cend()) {
        // Tested before refusal, so a resend is acknowledged even if the sender has since lost the
        // right to write there. It carries the id given the first time and is not pushed to anyone
        // again.
        arrival.outcome = FakeMessageArrival::Outcome::duplicate;
        arrival.messageId = stored->value("objectId"_L1).toString();
        acknowledge(index, *stored, script);
        return;
    }

    if (const auto refused = refusal(arrival.userId, conversationId)) {
        // Nothing is stored, so a resend is judged afresh. The error goes to the sending
        // connection alone, at once, whatever delay the script has.
        arrival.outcome = FakeMessageArrival::Outcome::refused;
        m_endpoint.sendFrameToConnection(
            arrival.connectionId,
            FakeServerFrames::messageError(arrival.tempMessageId, refused->message, refused->reason));
        return;
    }

    const QJsonValue replyTo = data.value("replyToMessageId"_L1);
    // A reply target that is missing or not a string is stored as null.
    const QJsonObject message = m_routes.model().addSentMessage(QJsonObject{
        {u"conversationId"_s, conversationId},
        {u"userId"_s, arrival.userId},
        {u"content"_s, content},
        {u"replyToMessageId"_s, replyTo.isString() ? replyTo : QJsonValue(QJsonValue::Null)},
    });
    m_stored.insert(key, message);
    arrival.outcome = FakeMessageArrival::Outcome::stored;
    arrival.messageId = message.value("objectId"_L1).toString();
    // Copies are used from here on: if the list grows during the sends below, the arrival
    // reference would dangle.
    const int senderConnection = arrival.connectionId;
    const QString senderId = arrival.userId;
    const QString tempMessageId = arrival.tempMessageId;
    const QJsonObject pushed = FakeServerFrames::newMessage(message);
    // The sender's frames go out in this order: warning, pushed copy, acknowledgement. An
    // undelayed acknowledgement also precedes the pushes to the other members.
    if (script.sensitiveWarning)
        m_endpoint.sendFrameToConnection(
            senderConnection, FakeServerFrames::sensitiveWarning(tempMessageId, script.sensitiveWarningText));
    if (script.pushToSender) m_endpoint.sendFrameToConnection(senderConnection, pushed);
    acknowledge(index, message, script);
    // The sending socket is skipped, so it sees its own message pushed only if the script asks for
    // that; the sender's other devices do get it.
    pushToMembers(senderId, conversationId, pushed, senderConnection);
}

void FakeMessageExchange::pushToMembers(const QString &senderId, const QString &conversationId,
                                        const QJsonObject &frame, std::optional<int> skippedConnection)
{
    const QStringList members = membersOf(senderId, conversationId);
    // Copied: a socket that fails while written to leaves the list.
    const QList<FakeWebSocketClient> clients = m_endpoint.clients();
    for (const FakeWebSocketClient &client : clients) {
        // An empty skippedConnection equals no id, so nobody is skipped then.
        if (!client.open || client.connectionId == skippedConnection) continue;
        // The sender is tested apart from the members, because deliver may send for a user who is
        // not in the list.
        if (client.session.userId == senderId || members.contains(client.session.userId))
            m_endpoint.sendFrameToConnection(client.connectionId, frame);
    }
}

// Puts a message into the conversation as if another client had sent it. Membership is not checked
// and nothing is acknowledged, and every open socket of the sender gets the frame too.
QJsonObject FakeMessageExchange::deliver(const QString &senderId, const QString &conversationId,
                                         const QJsonObject &content)
{
    FakeChatModel &model = m_routes.model();
    IsoDateTime createdAt = IsoDateTime::fromDateTime(now());
    // The newest of all, whoever has hidden it.
    const QList<QJsonObject> newest = model.messagePage(QString(), conversationId, std::nullopt, 1);
    if (!newest.isEmpty()) {
        const auto newestAt = IsoDateTime::parse(newest.constFirst().value("createdAt"_L1).toString());
        // The new message must be at least 1000 microseconds later than the newest, or messages
        // delivered in quick succession could share a time and lose their order. With the newest
        // at 5,000,000 and the clock at 5,000,400, it gets 5,001,000; with the clock at 5,002,000
        // the clock's time stands. A time that cannot be parsed gives 0, which leaves the clock's
        // time as well.
        const qint64 after = newestAt ? newestAt->toMicrosecondsSinceEpoch() + 1000 : 0;
        if (createdAt.toMicrosecondsSinceEpoch() < after) createdAt = IsoDateTime::fromMicrosecondsSinceEpoch(after);
    }
    const QJsonObject message = model.addSentMessage(QJsonObject{
        {u"conversationId"_s, conversationId},
        {u"userId"_s, senderId},
        {u"createdAt"_s, createdAt.toString()},
        {u"content"_s, content},
        {u"replyToMessageId"_s, QJsonValue::Null},
    });
    pushToMembers(senderId, conversationId, FakeServerFrames::newMessage(message), std::nullopt);
    return message;
}

QList<QJsonObject> FakeMessageExchange::deliverBurst(const QString &senderId, const QString &conversationId, int count,
                                                     const QString &text)
{
    QList<QJsonObject> messages;
    // Numbered from 1, so "hi" with a count of 2 gives "hi 1" and "hi 2". deliver looks up the
    // newest message each time, which keeps the times rising.
    for (int i = 1; i <= count; ++i)
        messages.append(deliver(senderId, conversationId,
                                QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"%1 %2"_s.arg(text).arg(i)}}));
    return messages;
}

// Sends the frame without changing the model, so a test can announce a cursor the stored messages
// do not reflect.
int FakeMessageExchange::pushReadCursor(const QString &userId, const QString &conversationId,
                                        const QString &toCreatedAt, const std::optional<QString> &toObjectId)
{
    return m_endpoint.sendFrameToUser(userId,
                                      FakeServerFrames::messageReadCursor(conversationId, toCreatedAt, toObjectId));
}

int FakeMessageExchange::pushReadCounts(const QString &userId, const QString &conversationId,
                                        const QList<FakeServerFrames::MessageReadItem> &items)
{
    return m_endpoint.sendFrameToUser(userId, FakeServerFrames::messageRead(conversationId, items));
}

// For one-to-one and file conversations the members follow from the id alone, and a user who is
// not part of it gets an empty list. For a group the model's list is returned even if senderId is
// not in it.
QStringList FakeMessageExchange::membersOf(const QString &senderId, const QString &conversationId) const
{
    if (conversationId.startsWith(kSingleConversationPrefix)) {
        const auto peer = singleChatPeer(senderId, conversationId);
        return peer ? QStringList{senderId, *peer} : QStringList{};
    }
    if (conversationId.startsWith(kFileConversationPrefix))
        return conversationId == kFileConversationPrefix + senderId ? QStringList{senderId} : QStringList{};
    return m_routes.model().memberIds(conversationId);
}

std::optional<FakeMessageExchange::Refusal> FakeMessageExchange::refusal(const QString &senderId,
                                                                         const QString &conversationId) const
{
    const FakeChatModel &model = m_routes.model();
    const bool group = isGroupConversation(conversationId);
    const auto info = model.info(conversationId);
    // Only a group needs info to exist; the other kinds can be written to without it.
    if (group && !info) return Refusal{.message = kUnknownConversationText, .reason = std::nullopt};

    const auto record = model.conversationOf(senderId, conversationId);
    const bool member = membersOf(senderId, conversationId).contains(senderId);
    // A former member keeps a record of the group; anyone else is no part of it.
    if (!member && !(group && record)) return Refusal{.message = kNotMemberText, .reason = std::nullopt};

    const QString infoStatus = info ? info->value("status"_L1).toString() : QString();
    const QString recordStatus = record ? record->value("status"_L1).toString() : QString();
    // Tested before leaving, so a former member of a dismissed group is told of the dismissal.
    if (infoStatus == "dismissed"_L1 || recordStatus == "dismissed"_L1)
        return Refusal{.message = kDismissedText, .reason = std::nullopt};
    // A sender who is not a member gets this far only with a record of the group, which means they
    // were in it once.
    if (!member || infoStatus == "removed"_L1 || recordStatus == "leave"_L1)
        return Refusal{.message = kLeftText, .reason = std::nullopt};
    // A group id yields no peer, so this applies to one-to-one conversations alone. It is the one
    // refusal that carries a reason.
    if (const auto peer = singleChatPeer(senderId, conversationId); peer && m_removedBy.contains({*peer, senderId}))
        return Refusal{.message = kDeletedByText, .reason = kDeletedByReason};
    return std::nullopt;
}

FakeAcknowledgement FakeMessageExchange::scriptOf(const QString &tempMessageId, const QJsonObject &content) const
{
    // A script for the id wins over one for the text. Content without a string "text", or with a
    // text nobody scripted, gets the default.
    if (const auto byId = m_scripts.constFind(tempMessageId); byId != m_scripts.cend()) return *byId;
    if (const QJsonValue text = content.value("text"_L1); text.isString())
        return m_scriptsByText.value(text.toString(), m_defaultAcknowledgement);
    return m_defaultAcknowledgement;
}

void FakeMessageExchange::acknowledge(qsizetype index, const QJsonObject &message, const FakeAcknowledgement &script)
{
    // No delay value means the message is never acknowledged, which differs from a delay of zero.
    if (!script.delay) return;
    if (*script.delay <= std::chrono::milliseconds(0)) {
        // The signal is left to receiveMessage here, so that it follows arrived.
        writeAcknowledgement(index, message, script);
        return;
    }
    // With this object as context, the timer's call is dropped if the object is destroyed first.
    // The message and script are captured by value because the caller's are gone by then.
    QTimer::singleShot(*script.delay, this, [this, index, message, script] {
        if (!writeAcknowledgement(index, message, script)) return;
        const FakeMessageArrival acknowledgedArrival = m_arrivals[index];
        emit acknowledged(acknowledgedArrival);
    });
}

bool FakeMessageExchange::writeAcknowledgement(qsizetype index, const QJsonObject &message,
                                               const FakeAcknowledgement &script)
{
    const FakeMessageArrival &arrival = m_arrivals[index];
    QJsonObject acknowledged = message;
    // Changes a copy, so the stored message keeps its real conversation.
    if (script.acknowledgedConversationId) acknowledged.insert(u"conversationId"_s, *script.acknowledgedConversationId);
    const QJsonObject frame = FakeServerFrames::messageSent(
        acknowledged, script.withTempMessageId ? std::optional(arrival.tempMessageId) : std::nullopt);
    // Read before the first send, after which the arrival reference may no longer be valid.
    const int connectionId = arrival.connectionId;
    // With zero copies nothing is sent and the arrival stays unacknowledged.
    for (int copy = 0; copy < script.copies; ++copy) {
        // A socket closed while the acknowledgement waited gets none.
        if (m_endpoint.sendFrameToConnection(connectionId, frame) == 0) break;
        // The time of the first copy is kept, and the entry is looked up by index again after each
        // send.
        if (!m_arrivals[index].acknowledgedAtMs) m_arrivals[index].acknowledgedAtMs = FakeWebSocketEndpoint::steadyMs();
    }
    return m_arrivals[index].acknowledgedAtMs.has_value();
}

void FakeMessageExchange::pushReads(const QString &readerId, const QString &conversationId,
                                    const QList<QJsonObject> &messages)
{
    // Each sender hears of their own messages only, in the order they were read.
    QList<std::pair<QString, QList<FakeServerFrames::MessageReadItem>>> bySender;
    // Grouped in a list, which keeps senders in order of first appearance: messages from a, b, a
    // become one frame with two items for a and one with a single item for b.
    for (const QJsonObject &message : messages) {
        const QString senderId = message.value("userId"_L1).toString();
        auto entry = std::find_if(bySender.begin(), bySender.end(),
                                  [&senderId](const auto &sender) { return sender.first == senderId; });
        if (entry == bySender.end()) entry = bySender.insert(bySender.end(), {senderId, {}});
        entry->second.append(
            {.messageId = message.value("objectId"_L1).toString(), .readCount = message.value("readCount"_L1).toInt()});
    }
    for (const auto &[senderId, items] : std::as_const(bySender))
        m_endpoint.sendFrameToUser(senderId, FakeServerFrames::messageRead(conversationId, items));

    // The reader's other devices learn what is left unread.
    if (const auto record = m_routes.model().conversationOf(readerId, conversationId)) {
        // The count comes from the reader's own record, and the conversation is named by the id of
        // the info object inside it. Without a record the reader is sent nothing.
        const QString infoId = record->value("info"_L1).toObject().value("objectId"_L1).toString();
        m_endpoint.sendFrameToUser(readerId, FakeServerFrames::conversationUnreadCountUpdated(
                                                 infoId, record->value("unreadCount"_L1).toInt()));
    }
}

void FakeMessageExchange::pushRecall(const QString &userId, const QString &conversationId, const QJsonObject &message,
                                     const QString &requestToken)
{
    QStringList addressees = membersOf(userId, conversationId);
    // The sender hears of it on their other devices, also after leaving the group.
    if (!addressees.contains(userId)) addressees.append(userId);
    const QJsonObject frame{{u"type"_s, u"messageRecalled"_s}, {u"data"_s, message}};
    // The session that asked for the recall is left out by its token, not by its user, so the same
    // user's other sessions are told.
    m_endpoint.sendFrameWhere(frame, [&](const FakeWebSocketClient &client) {
        return addressees.contains(client.session.userId) && client.session.token != requestToken;
    });
}

void FakeMessageExchange::pushDeletion(const QString &userId, const QString &conversationId,
                                       const QStringList &messageIds, const QString &requestToken)
{
    // Only the user's own other sessions hear of a deletion; the other members get no frame.
    m_endpoint.sendFrameWhere(FakeServerFrames::messageDeleted(conversationId, messageIds),
                              [&](const FakeWebSocketClient &client) {
                                  return client.session.userId == userId && client.session.token != requestToken;
                              });
}

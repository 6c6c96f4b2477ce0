/*
 * Turns the change signals of the chat routes into websocket frames: the constructor connects each
 * signal to one slot, which takes its addressees from the signal or the routes' model and sends to
 * them at once.
 */
#include "fake_conversation_pushes.h"

#include "fake_chat_routes.h"
#include "fake_server_frames.h"
#include "fake_websocket_endpoint.h"

using namespace Qt::StringLiterals;

FakeConversationPushes::FakeConversationPushes(FakeWebSocketEndpoint &endpoint, FakeChatRoutes &routes, QObject *parent)
    : QObject(parent)
    , m_endpoint(endpoint)
    , m_routes(routes)
{
    connect(&m_routes, &FakeChatRoutes::recordChanged, this, &FakeConversationPushes::pushRecord);
    connect(&m_routes, &FakeChatRoutes::infoChanged, this, &FakeConversationPushes::pushInfo);
    connect(&m_routes, &FakeChatRoutes::membersChanged, this, &FakeConversationPushes::pushMembers);
}

void FakeConversationPushes::pushRecord(const QString &userId, const QJsonObject &record)
{
    m_endpoint.sendFrameToUser(userId, FakeServerFrames::conversationUpdated(record));
}

void FakeConversationPushes::pushInfo(const QString &infoId)
{
    const FakeChatModel &model = m_routes.model();
    const QJsonObject stored = model.info(infoId).value_or(QJsonObject());
    for (const QString &member : model.memberIds(infoId)) {
        // Looked up anew for each member, since the info inside a member's own record can differ
        // from the shared one; `stored` serves a member who has no conversation record.
        const auto record = model.conversationOf(member, infoId);
        const QJsonObject info = record ? record->value("info"_L1).toObject() : stored;
        m_endpoint.sendFrameToUser(member, FakeServerFrames::conversationInfoUpdated(info));
    }
}

void FakeConversationPushes::pushMembers(const QString &infoId, const QStringList &formerMembers)
{
    // Former members come first, then those of the current ones not yet listed, so nobody is sent
    // the frame twice: former {a, b} and current {b, c} give a, b, c.
    QStringList addressees = formerMembers;
    for (const QString &member : m_routes.model().memberIds(infoId))
        if (!addressees.contains(member)) addressees.append(member);
    const QJsonObject frame = FakeServerFrames::conversationMemberChange(infoId);
    for (const QString &addressee : std::as_const(addressees))
        m_endpoint.sendFrameToUser(addressee, frame);
}

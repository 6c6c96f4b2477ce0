#pragma once

#include "core/models/iso_date_time.h"
#include "core/utils/shared_result.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class ApiService;
class MessageApi;
class QTimer;

struct ReadMessageStoreTimings
{
    // Reports go out once the visible rows have stopped changing for this long.
    std::chrono::milliseconds quietPeriod = std::chrono::seconds(3);
};

// The one collector of the messages the user has seen. The message list
// reports each row that becomes visible; once the reports have been quiet for
// a while the store cuts each conversation's rows into runs of neighbouring
// positions and marks every run read on the server with one "message/batchRead"
// request naming its earliest and latest message.
//
// Flushes run strictly one after another. A failing request keeps all of its
// conversation's rows for the next flush; nothing is shown to the user.
//
// What is collected belongs to the user signed in when it was collected: once
// another user is signed in, it is dropped unsent.
class ReadMessageStore : public QObject
{
    Q_OBJECT

public:
    // A conversation's set of reported ids is emptied once it holds more than
    // this, so the process does not grow without bound over a long session.
    static constexpr qsizetype kMaxReportedIds = 3000;

    ReadMessageStore(MessageApi &api, ApiService &session, ReadMessageStoreTimings timings = {},
                     QObject *parent = nullptr);
    ~ReadMessageStore() override;

    // The process instance, over MessageApi::instance() and ApiService::instance().
    static ReadMessageStore &instance();

    // The row at `position` of the conversation's list, the message
    // `messageId` created at `createdAt`, is on screen.
    void markVisible(const QString &conversationId, const IsoDateTime &createdAt, int position,
                     const QString &messageId);
    // Reports the named conversation, or every pending one, after the flush
    // under way. Cancels the quiet-period timer. Settles when this flush ends;
    // it never fails.
    SharedResult<> flush(std::optional<QString> conversationId = std::nullopt);

private:
    struct VisibleMessage
    {
        QString messageId;
        IsoDateTime createdAt;
        int position = 0;
        quint64 revision = 0; // which report stored it; a newer report of the id gets a newer one
    };
    // One conversation's visible rows by message id, in the order first seen.
    struct PendingConversation
    {
        QStringList order;
        QHash<QString, VisibleMessage> messages;
    };

    QCoro::Task<> runFlush(SharedResult<> previous, std::optional<QString> conversationId, SharedResult<> done);
    QCoro::Task<> reportConversation(QString conversationId);
    void forgetReported(const QString &conversationId, const QList<VisibleMessage> &snapshot);
    // True while what is collected belongs to the signed-in user; otherwise
    // drops all of it and starts collecting for the user signed in now.
    bool holdsCurrentUser();

    MessageApi &m_api;
    ApiService &m_session;
    QTimer *m_quietTimer = nullptr;

    QString m_userId;             // whose reports the sets below hold
    quint64 m_userGeneration = 0; // raised each time another user is adopted
    QStringList m_conversationOrder;
    QHash<QString, PendingConversation> m_pending;
    QHash<QString, QSet<QString>> m_reportedIds;
    quint64 m_nextRevision = 0;
    SharedResult<> m_flushChain; // the completion of the most recently queued flush
};

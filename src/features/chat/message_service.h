#pragma once

#include <QCoroTask>
#include <QList>

class MessageApi;
struct MessageModel;

// The chat store's message calls. The REST wrappers here never fail outward:
// errors are logged and give an empty result.
class MessageService
{
public:
    explicit MessageService(MessageApi &api);

    // The call messages newer than `sinceMs` (epoch milliseconds); empty on any error.
    QCoro::Task<QList<MessageModel>> getPendingCalls(qint64 sinceMs);

private:
    MessageApi &m_api;
};

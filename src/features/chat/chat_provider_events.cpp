// ChatProvider: the server's other events: the connection and the catch-up
// after a reconnect, read receipts, unread counts, conversation and member
// changes, deletions and recalls.
#include "features/chat/chat_provider.h"

void ChatProvider::handleConnectionStatus(CommunicationService::Status) {}

QCoro::Task<> ChatProvider::syncAfterReconnect()
{
    co_return;
}

void ChatProvider::handleMessageReadUpdate(const QJsonObject &) {}

void ChatProvider::handleConversationUnreadCountUpdate(const QJsonObject &) {}

void ChatProvider::handleConversationInfoUpdate(const ConversationInfo &) {}

void ChatProvider::handleConversationUpdate(const ConversationModel &) {}

QCoro::Task<> ChatProvider::handleGroupMemberChange(QString)
{
    co_return;
}

void ChatProvider::handleMessagesDeleted(const QJsonObject &) {}

void ChatProvider::handleMessageRecalled(const MessageModel &) {}

// What the new-messages button and the multi-select bar run on the chat
// screen controller.
#include "features/chat/chat_page_controller.h"

void ChatPageController::hideScrollToBottom()
{
    if (!m_showScrollToBottom) return;
    m_showScrollToBottom = false;
    notifyListeners();
}

void ChatPageController::startForwardSelectedMessages()
{
    QCoro::connect(forwardSelectedMessages(), this, [] {});
}

void ChatPageController::startMergeForwardSelectedMessages()
{
    QCoro::connect(mergeForwardSelectedMessages(), this, [] {});
}

void ChatPageController::startDeleteSelectedMessages()
{
    QCoro::connect(deleteSelectedMessages(), this, [] {});
}

#pragma once

#include "core/utils/text_error.h"

// ChatProvider::deleteConversation's failure: the server refused or could not
// be reached. The conversation has left the store all the same (it comes back
// when the server next hands it out: a new message, the next full load);
// wasOpen() tells whether it was the open one, which was then closed.
class ConversationDeleteError : public TextError
{
public:
    ConversationDeleteError(QString message, bool wasOpen)
        : TextError(std::move(message))
        , m_wasOpen(wasOpen)
    {
    }
    bool wasOpen() const { return m_wasOpen; }

private:
    bool m_wasOpen;
};

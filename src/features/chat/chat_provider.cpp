#include "features/chat/chat_provider.h"

void ChatProvider::clear()
{
    emit changed();
}

#pragma once

#include "core/utils/text_error.h"

// A failure of the WebSocket transport: a refused or stalled handshake, a
// write the socket did not take, a connect that found no server address.
class WebSocketError : public TextError
{
public:
    using TextError::TextError;
};

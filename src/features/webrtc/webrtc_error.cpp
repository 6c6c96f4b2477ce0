#include "features/webrtc/webrtc_error.h"

using namespace Qt::StringLiterals;

QString webRtcErrorTypeName(WebRTCErrorType type)
{
    switch (type) {
    case WebRTCErrorType::connectionFailed: return u"connectionFailed"_s;
    case WebRTCErrorType::mediaAccessDenied: return u"mediaAccessDenied"_s;
    case WebRTCErrorType::signalingError: return u"signalingError"_s;
    }
    return {};
}

// The text form, "[WebRTCError] signalingError: Remote peer ID not found", is
// what callers read from what() and message().
WebRTCError::WebRTCError(WebRTCErrorType type, const QString &message, std::optional<QString> stackTrace)
    : TextError(u"[WebRTCError] "_s + webRtcErrorTypeName(type) + u": "_s + message)
    , m_type(type)
    , m_errorMessage(message)
    , m_stackTrace(std::move(stackTrace))
{
}

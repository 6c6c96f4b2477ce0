#pragma once

#include "core/utils/text_error.h"

#include <QMetaType>
#include <QString>

#include <optional>

enum class WebRTCErrorType { connectionFailed, mediaAccessDenied, signalingError };

// "connectionFailed", ...
QString webRtcErrorTypeName(WebRTCErrorType type);

// A failure of the media engine: what it reports on its error stream, and
// what it throws where an operation fails before any work.
class WebRTCError : public TextError
{
public:
    WebRTCError(WebRTCErrorType type, const QString &message, std::optional<QString> stackTrace = std::nullopt);

    WebRTCErrorType type() const { return m_type; }
    // The text without the type: "Connection failed".
    const QString &errorMessage() const { return m_errorMessage; }
    // The trace of the failure it wraps; none for what the engine found itself.
    const std::optional<QString> &stackTrace() const { return m_stackTrace; }

private:
    WebRTCErrorType m_type;
    QString m_errorMessage;
    std::optional<QString> m_stackTrace;
};

// An operation of the engine called after dispose.
class WebRTCStateError : public TextError
{
public:
    using TextError::TextError;
};

// An operation needs the local user, and the engine is not configured.
class WebRTCMissingValueError : public TextError
{
public:
    using TextError::TextError;
};

Q_DECLARE_METATYPE(WebRTCError)

/*
 * Builds the exception for a failed exchange, composing its what() text once so that the noexcept
 * accessor only returns stored bytes.
 */
#include "core/api/http_error.h"

using namespace Qt::StringLiterals;

HttpError::HttpError(Kind kind, QString message, std::optional<HttpResponse> response)
    : m_kind(kind)
    , m_message(std::move(message))
    , m_response(std::move(response))
    , m_what((u"HttpError [%1]: %2"_s.arg(kindName(kind), m_message)).toUtf8())
{
}

QString HttpError::kindName(Kind kind)
{
    switch (kind) {
    case Kind::connectionError:
        return u"connection error"_s;
    case Kind::connectionTimeout:
        return u"connection timeout"_s;
    case Kind::sendTimeout:
        return u"send timeout"_s;
    case Kind::receiveTimeout:
        return u"receive timeout"_s;
    case Kind::badResponse:
        return u"bad response"_s;
    case Kind::badCertificate:
        return u"bad certificate"_s;
    case Kind::cancel:
        return u"cancelled"_s;
    case Kind::unknown:
        return u"unknown"_s;
    }
    // Reached only by a value outside the enum; without a default label, compilers can warn about
    // a missing case.
    return u"unknown"_s;
}

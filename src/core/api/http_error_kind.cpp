/*
 * Maps a finished reply's Qt error and the watchdog's verdict to one HttpError kind.
 */
#include "core/api/http_error_kind.h"

HttpError::Kind httpErrorKind(QNetworkReply::NetworkError error, RequestWatchdog::Expired expired)
{
    // The watchdog goes first because its verdict is more exact than Qt's error: an expired send
    // limit gives sendTimeout whatever `error` holds.
    switch (expired) {
    case RequestWatchdog::Expired::connect:
        return HttpError::Kind::connectionTimeout;
    case RequestWatchdog::Expired::send:
        return HttpError::Kind::sendTimeout;
    case RequestWatchdog::Expired::receive:
        return HttpError::Kind::receiveTimeout;
    case RequestWatchdog::Expired::none:
        break;
    }
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    // Timeouts that Qt reports itself count as connection errors; the timeout kinds come from the
    // watchdog alone.
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return HttpError::Kind::connectionError;
    case QNetworkReply::SslHandshakeFailedError:
        return HttpError::Kind::badCertificate;
    case QNetworkReply::OperationCanceledError:
        return HttpError::Kind::cancel;
    // Protocol and content errors end here, as do proxy errors not listed above, such as a proxy
    // asking for authentication.
    default:
        return HttpError::Kind::unknown;
    }
}

#pragma once

#include "core/api/http_error.h"
#include "core/api/request_watchdog.h"

#include <QNetworkReply>

// How a failed reply is classified: a timeout the watchdog enforced first,
// else by Qt's network error.
HttpError::Kind httpErrorKind(QNetworkReply::NetworkError error, RequestWatchdog::Expired expired);

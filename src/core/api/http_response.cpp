/*
 * Finds a response header regardless of case; the first match wins.
 */
#include "core/api/http_response.h"

QByteArray HttpResponse::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers)
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

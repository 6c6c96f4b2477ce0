/*
 * Turns exceptions into text, rethrowing a stored one to reach its type; that pointer must not be
 * null.
 */
#include "core/utils/error_text.h"

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

QString errorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

/*
 * Keeps the message a second time as UTF-8 bytes, because what() returns a pointer that must
 * outlive the call.
 */
#include "core/models/model_parse_error.h"

using namespace Qt::StringLiterals;

ModelParseError::ModelParseError(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}

QString ModelParseError::stackTrace() const
{
    QString trace;
    for (qsizetype i = 0; i < m_readers.size(); ++i) {
        if (i > 0) trace += u' ';
        trace += u'#' + QString::number(i) + u' ' + m_readers[i];
    }
    return trace;
}

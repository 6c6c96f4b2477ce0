/*
 * Hands the Logger a writer that appends to this object's list, and takes it back on destruction
 * because the writer holds `this`.
 */
#include "log_capture.h"

#include "core/utils/logger.h"

LogCapture::LogCapture()
{
    Logger::setWriterForTesting([this](const QString &line) { m_lines.append(line); });
}

LogCapture::~LogCapture()
{
    Logger::setWriterForTesting({});
}

bool LogCapture::contains(const QString &text) const
{
    for (const auto &line : m_lines)
        if (line.contains(text)) return true;
    return false;
}

QString LogCapture::afterStamp(const QString &line)
{
    // "12:00 [INFO] x" becomes "[INFO] x". Without " [" the index is -1, so the whole line comes
    // back.
    return line.mid(line.indexOf(QStringLiteral(" [")) + 1);
}

QStringList LogCapture::linesWithoutStamps() const
{
    QStringList lines;
    for (const auto &line : m_lines)
        lines.append(afterStamp(line));
    return lines;
}

/*
 * Formats log records with a timestamp, level and tag, and sends them to stdout or to a
 * replaceable writer. The level helpers all end in log, which asks shouldLog before building any
 * text. Error text and a stack trace follow as separate lines, each passed to the writer on its
 * own.
 */
#include "core/utils/logger.h"

#include "core/utils/clock.h"

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
std::function<void(const QString &)> &writerOverride()
{
    static std::function<void(const QString &)> writer;
    return writer;
}

void writeLine(const QString &line)
{
    if (const auto &writer = writerOverride()) {
        writer(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    // Flushed per line, so the output does not wait in the buffer if the process ends abruptly.
    std::fflush(stdout);
}

QLatin1StringView levelName(LogLevel level)
{
    switch (level) {
    case LogLevel::debug:
        return "DEBUG"_L1;
    case LogLevel::info:
        return "INFO"_L1;
    case LogLevel::warning:
        return "WARNING"_L1;
    case LogLevel::error:
        return "ERROR"_L1;
    case LogLevel::fatal:
        return "FATAL"_L1;
    }
    // Reached only for a value outside the listed enumerators.
    return "UNKNOWN"_L1;
}

// "2026-12-14 09:03:07.042Z": the standard text of a UTC time. QDateTime keeps
// milliseconds only, so the microsecond digits (written only when non-zero)
// never appear.
QString timestampText(const QDateTime &utc)
{
    return utc.toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s) + u'Z';
}
} // namespace

void Logger::debug(const QString &message, const QString &tag)
{
    log(message, LogLevel::debug, tag);
}

void Logger::info(const QString &message, const QString &tag)
{
    log(message, LogLevel::info, tag);
}

void Logger::warning(const QString &message, const QString &tag)
{
    log(message, LogLevel::warning, tag);
}

void Logger::warn(const QString &message, const QString &tag)
{
    warning(message, tag);
}

void Logger::error(const QString &message, const QString &tag, const QString &error, const QString &stackTrace)
{
    log(message, LogLevel::error, tag, error, stackTrace);
}

void Logger::log(const QString &message, LogLevel level, const QString &tag, const QString &error,
                 const QString &stackTrace)
{
    if (!shouldLog(level)) return;

    // A null tag becomes APP, but an empty non-null one is printed as "[]".
    writeLine(timestampText(now()) + " ["_L1 + levelName(level) + "] ["_L1 + (tag.isNull() ? u"APP"_s : tag) + "] "_L1 +
              message);
    // Relies on the levels being declared in rising severity; below error, the two extra texts are
    // dropped.
    if (level < LogLevel::error) return;
    if (!error.isNull()) writeLine("Error: "_L1 + error);
    if (!stackTrace.isNull()) writeLine("Stack trace: "_L1 + stackTrace);
}

void Logger::setWriterForTesting(std::function<void(const QString &line)> writer)
{
    // Passing an empty function restores output to stdout.
    writerOverride() = std::move(writer);
}

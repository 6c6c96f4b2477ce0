#pragma once

#include <QString>

#include <functional>

enum class LogLevel { debug = 0, info = 1, warning = 2, error = 3, fatal = 4 };

// Levelled console logger. The threshold is fixed at warning: debug and info
// calls return after one comparison and build nothing.
//
// Never pass a token, key, password or signature in a message; write
// "[REDACTED]" where a line would show one.
class Logger
{
public:
    static void debug(const QString &message, const QString &tag = {});
    static void info(const QString &message, const QString &tag = {});
    static void warning(const QString &message, const QString &tag = {});
    static void warn(const QString &message, const QString &tag = {});
    // `error` and `stackTrace` are written on lines of their own when not null.
    static void error(const QString &message, const QString &tag = {}, const QString &error = {},
                      const QString &stackTrace = {});
    static void log(const QString &message, LogLevel level, const QString &tag = {}, const QString &error = {},
                    const QString &stackTrace = {});

    static constexpr bool shouldLog(LogLevel level) { return static_cast<int>(level) >= static_cast<int>(kThreshold); }

    // Sends lines to `writer` instead of standard output; an empty function restores it.
    static void setWriterForTesting(std::function<void(const QString &line)> writer);

private:
    static constexpr LogLevel kThreshold = LogLevel::warning;
};

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QString>

#include <optional>

// One call over a window's local channel: a line of compact JSON,
//     {"channel": "brevant/media_preview_window", "method": "close"}
//     {"method": "showMediaPreview", "arguments": "<text>"}
// A call with a channel goes to that method channel's handler; one without
// is a window method. Every call is answered with one line, {"result": …} or
// {"error": "<why>"}.
struct WindowChannelFrame
{
    // Longer lines are refused before they are read whole.
    static constexpr qsizetype kMaxLineBytes = 16 * 1024 * 1024;

    // Empty for a window method.
    QString channel;
    QString method;
    QJsonValue arguments;

    // The call in one line (without its line break); none, with `error` set,
    // for a line that is no such call: not a JSON object, a "method" that is
    // missing or no text, a "channel" that is no text.
    static std::optional<WindowChannelFrame> parse(QByteArrayView line, QString *error = nullptr);
    QByteArray toLine() const;

    static QByteArray resultLine(const QJsonValue &result);
    static QByteArray errorLine(const QString &error);
};

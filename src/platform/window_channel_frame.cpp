/*
 * Converts window calls between WindowChannelFrame and compact JSON, and formats the answers to
 * them. parse checks the length, the syntax and then the fields, stopping at the first fault and
 * reporting it through `error`; toLine does the reverse, while resultLine and errorLine build the
 * two kinds of reply.
 */
#include "platform/window_channel_frame.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

std::optional<WindowChannelFrame> WindowChannelFrame::parse(QByteArrayView line, QString *error)
{
    const auto fail = [error](const QString &why) -> std::optional<WindowChannelFrame> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (line.size() > kMaxLineBytes) return fail(u"the call is too long"_s);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &parseError);
    if (parseError.error != QJsonParseError::NoError) return fail(parseError.errorString());
    if (!document.isObject()) return fail(u"the call is not a JSON object"_s);
    const QJsonObject object = document.object();
    const QJsonValue method = object.value("method"_L1);
    if (!method.isString() || method.toString().isEmpty()) return fail(u"the call names no method"_s);
    const QJsonValue channel = object.value("channel"_L1);
    // A missing or null channel is accepted and becomes an empty string, which marks a window
    // method; a number such as 5 is refused.
    if (!channel.isUndefined() && !channel.isNull() && !channel.isString())
        return fail(u"the call's channel is not a text"_s);
    return WindowChannelFrame{channel.toString(), method.toString(), object.value("arguments"_L1)};
}

QByteArray WindowChannelFrame::toLine() const
{
    QJsonObject object{{u"method"_s, method}};
    if (!channel.isEmpty()) object.insert(u"channel"_s, channel);
    // Undefined means the call had no arguments, so the key is left out; an explicit null is still
    // written.
    if (!arguments.isUndefined()) object.insert(u"arguments"_s, arguments);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray WindowChannelFrame::resultLine(const QJsonValue &result)
{
    // Compact JSON escapes line breaks inside strings, so this '\n' is the sole one and ends the
    // answer.
    return QJsonDocument(QJsonObject{{u"result"_s, result}}).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray WindowChannelFrame::errorLine(const QString &error)
{
    return QJsonDocument(QJsonObject{{u"error"_s, error}}).toJson(QJsonDocument::Compact) + '\n';
}

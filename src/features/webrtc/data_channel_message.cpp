#include "features/webrtc/data_channel_message.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace {
// Whether a control character stands unescaped inside a string, which JSON
// forbids and Qt's parser lets through. An object keeping such a key is not
// ordered as the same object parsed from its own JSON, so its lookups and
// comparisons cannot be trusted.
bool hasRawControlCharacterInString(const QString &text)
{
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!inString) {
            inString = c == u'"';
        } else if (c == u'\\') {
            ++i; // the escaped character, whatever it is
        } else if (c == u'"') {
            inString = false;
        } else if (c < 0x20) {
            return true;
        }
    }
    return false;
}
} // namespace

std::optional<QJsonObject> DataChannelMessage::decodeText(const QString &text)
{
    if (text.isEmpty() || hasRawControlCharacterInString(text)) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

std::optional<QJsonObject> DataChannelMessage::decodeBinary(const QByteArray &data)
{
    if (data.isEmpty()) return std::nullopt;
    return decodeText(QString::fromLatin1(data));
}

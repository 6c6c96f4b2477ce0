#include "core/utils/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
QByteArray compactScalar(const QJsonValue &value)
{
    // "[x]" with the brackets taken off.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}
} // namespace

QByteArray JsonText::compact(const QJsonValue &value)
{
    if (value.isObject()) return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return compactScalar(value);
}

QByteArray JsonText::quoted(const QString &text)
{
    return compactScalar(QJsonValue(text));
}

std::optional<QJsonValue> JsonText::parse(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error == QJsonParseError::NoError) {
        if (document.isObject()) return QJsonValue(document.object());
        return QJsonValue(document.array());
    }
    // A scalar: read it as the only element of an array. Exactly one element
    // means the text was exactly one value ("1,2" becomes two and is refused).
    QByteArray wrapped;
    wrapped.reserve(text.size() + 2);
    wrapped.append('[').append(text).append(']');
    const QJsonDocument array = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !array.isArray() || array.array().size() != 1) return std::nullopt;
    return array.array().first();
}

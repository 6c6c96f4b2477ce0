/*
 * Turns the JSON contents of location, note and chat-record messages into the strings their cards
 * show. The text functions are static and keep no state; the single object exists so that QML can
 * call them. Optional keys are read with type checks, two small readers turning a wrong type into
 * an empty string or no number, and each text function then picks its own fallback.
 */
#include "features/chat/widgets/message_types/card_message_texts.h"

#include "core/models/message_content.h"
#include "core/utils/message_preview.h"

#include <QJSEngine>
#include <QJsonDocument>

#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace {
QString cardString(const QJsonObject &content, QLatin1StringView key)
{
    const QJsonValue value = content.value(key);
    return value.isString() ? value.toString() : QString();
}

// A whole number under `key`; none for anything else.
std::optional<qint64> cardInteger(const QJsonObject &content, QLatin1StringView key)
{
    const QJsonValue value = content.value(key);
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    // Whole values only: 3.0 gives 3, while 2.5 gives none and leaves the fallback to the caller.
    if (!std::isfinite(number) || number != std::trunc(number)) return std::nullopt;
    return qint64(number);
}
} // namespace

CardMessageTexts::CardMessageTexts()
{
    // Keeps the QML engine from deleting the object, which is a function-local static in create()
    // and not on the heap.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
}

CardMessageTexts *CardMessageTexts::create(QQmlEngine *, QJSEngine *)
{
    static CardMessageTexts texts;
    return &texts;
}

QString CardMessageTexts::locationTitle(const QString &name, const QString &address)
{
    // Trimming comes before the test, so a name made only of blanks falls through to the address.
    if (const QString trimmedName = name.trimmed(); !trimmedName.isEmpty()) return trimmedName;
    if (const QString trimmedAddress = address.trimmed(); !trimmedAddress.isEmpty()) return trimmedAddress;
    return u"位置"_s;
}

QString CardMessageTexts::locationSubtitle(const QString &address)
{
    return address.trimmed();
}

QString CardMessageTexts::noteTitle(const QJsonObject &content)
{
    const QJsonValue title = content.value("title"_L1);
    // An empty string is still a title and stays empty; the fallback serves a missing key or
    // another type.
    return title.isString() ? title.toString() : u"无标题"_s;
}

QString CardMessageTexts::notePreview(const QJsonObject &content)
{
    return cardString(content, "preview"_L1);
}

QString CardMessageTexts::noteMediaText(const QJsonObject &content)
{
    // A missing, fractional or quoted count becomes 0 and, like a negative one, gives no text.
    const qint64 count = cardInteger(content, "mediaCount"_L1).value_or(0);
    return count > 0 ? QString::number(count) + u" 个媒体文件"_s : QString();
}

// A title of another type is written out, not replaced: true gives "true" and an object its
// compact JSON. Only a missing or null title takes the fallback.
QString CardMessageTexts::chatRecordTitle(const QJsonObject &content)
{
    const QJsonValue title = content.value("title"_L1);
    if (title.isUndefined() || title.isNull()) return u"聊天记录"_s;
    if (title.isString()) return title.toString();
    if (title.isDouble()) return QString::number(title.toDouble());
    if (title.isBool()) return title.toBool() ? u"true"_s : u"false"_s;
    return QString::fromUtf8(title.isArray() ? QJsonDocument(title.toArray()).toJson(QJsonDocument::Compact)
                                             : QJsonDocument(title.toObject()).toJson(QJsonDocument::Compact));
}

QStringList CardMessageTexts::chatRecordLines(const QJsonObject &content)
{
    QStringList lines;
    for (const ChatRecordItem &item : ChatRecordItem::listFromContent(content)) {
        // Leaves before the next entry is summarised, so previews are made only for the lines
        // drawn.
        if (lines.size() == kChatRecordLines) break;
        const QString summary = messageContentPreviewFromContent(item.content);
        lines.append(item.nickname.isEmpty() ? summary : item.nickname + u": "_s + summary);
    }
    return lines;
}

QString CardMessageTexts::chatRecordCountText(const QJsonObject &content)
{
    // A "count" of 12 wins over 4 listed entries, and so does 0; 2.5 or a quoted number falls back
    // to the list's size.
    const qint64 count = cardInteger(content, "count"_L1).value_or(ChatRecordItem::listFromContent(content).size());
    return u"共 "_s + QString::number(count) + u" 条聊天记录"_s;
}

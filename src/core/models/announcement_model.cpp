/*
 * Turns the server's announcement JSON into value records and answers simple questions about them.
 * A feed walks its array and hands each object to the item reader, which passes attachments on to
 * the attachment reader. Absent or null keys fall back to defaults, while a wrong type throws and
 * abandons the whole feed. The item reader catches that error only to add its name and log it,
 * then lets it travel on. The records share no state, and marking one as read yields a copy.
 */
#include "core/models/announcement_model.h"

#include "core/models/model_json.h"
#include "core/models/model_parse_error.h"
#include "core/utils/logger.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;
using namespace ModelJson;

namespace {
bool isAbsentAnnouncementValue(const QJsonValue &value)
{
    // Undefined stands for a missing key, Null for one sent as null; the readers here treat both
    // alike.
    return value.isUndefined() || value.isNull();
}

QJsonArray announcementArrayOr(const JsonRecord &record, QStringView key)
{
    const QJsonValue value = record.value(key);
    if (isAbsentAnnouncementValue(value)) return {};
    // Without this check toArray() would turn a value of another type into an empty list and hide
    // the mismatch.
    if (!value.isArray()) failType(key, "a list"_L1, value);
    return value.toArray();
}

// Department names arrive as strings, yet older records carry numbers: each
// element is kept in its text form.
QString elementText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        const auto whole = qint64(number);
        // A number that survives the round trip through qint64 prints as an integer, so 12.0 gives
        // "12". Others get 17 significant digits, enough to identify any double: 0.1 gives
        // "0.10000000000000001".
        return double(whole) == number ? QString::number(whole) : QString::number(number, 'g', 17);
    }
    case QJsonValue::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    // A null element stays in the list as the text "null", so the list keeps its length and order.
    default:
        return u"null"_s;
    }
}

// A time text read leniently: none for an empty or unreadable one, but a
// value that is not a text at all fails like any other key.
std::optional<IsoDateTime> lenientAnnouncementDate(const JsonRecord &record, QStringView key)
{
    const std::optional<QString> text = optionalString(record, key);
    if (!text || text->isEmpty()) return std::nullopt;
    return IsoDateTime::parse(*text);
}

QList<AnnouncementAttachment> readAnnouncementAttachments(const JsonRecord &record)
{
    const QJsonArray array = announcementArrayOr(record, u"attachments");
    QList<AnnouncementAttachment> attachments;
    attachments.reserve(array.size());
    // Counted by index because failElement needs the position of the offending element.
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue element = array.at(i);
        if (!element.isObject()) failElement(u"attachments", i, "an object"_L1, element);
        attachments.append(AnnouncementAttachment::fromJson(element.toObject()));
    }
    return attachments;
}

QStringList readAnnouncementTexts(const JsonRecord &record, QStringView key)
{
    QStringList texts;
    for (const QJsonValue &element : announcementArrayOr(record, key))
        texts.append(elementText(element));
    return texts;
}

// Looks only at the type: absent, null and fractional values pass, while a text such as "20"
// fails.
void checkAnnouncementNumber(const JsonRecord &record, QStringView key)
{
    const QJsonValue value = record.value(key);
    if (!isAbsentAnnouncementValue(value) && !value.isDouble()) failType(key, "a number"_L1, value);
}
} // namespace

AnnouncementAttachment AnnouncementAttachment::fromJson(const QJsonObject &json)
{
    const JsonRecord record(json);
    AnnouncementAttachment attachment;
    // The member's own initial value is the fallback, so the default "file" is spelled only in the
    // header.
    attachment.type = stringOr(record, u"type", attachment.type);
    attachment.name = stringOr(record, u"name", {});
    attachment.url = stringOr(record, u"url", {});
    attachment.size = intOr(record, u"size", 0);
    return attachment;
}

AnnouncementItem AnnouncementItem::fromJson(const QJsonObject &json)
{
    try {
        const JsonRecord record(json);
        AnnouncementItem item;
        item.objectId = stringOr(record, u"objectId", {});
        item.title = stringOr(record, u"title", {});
        item.content = stringOr(record, u"content", {});
        item.attachments = readAnnouncementAttachments(record);
        item.targetType = stringOr(record, u"targetType", item.targetType);
        item.deptNames = readAnnouncementTexts(record, u"deptNames");
        item.publisherName = stringOr(record, u"publisherName", {});
        item.createdAt = lenientAnnouncementDate(record, u"createdAt");
        item.isRead = boolOr(record, u"isRead", false);
        item.readAt = lenientAnnouncementDate(record, u"readAt");
        return item;
    } catch (ModelParseError &error) {
        // The error is caught by reference and rethrown with a bare throw, so the reader name
        // added here reaches the caller in the same object.
        error.addReader("AnnouncementItem.fromJson"_L1);
        Logger::error("AnnouncementItem.fromJson error: "_L1 + error.message());
        throw;
    }
}

QString AnnouncementItem::targetText() const
{
    // Tested before the names, so an "all" announcement that still lists departments reads "全体成员".
    if (targetType == "all"_L1) return u"全体成员"_s;
    if (deptNames.isEmpty()) return u"指定部门"_s;
    return deptNames.join(u"、"_s);
}

QList<AnnouncementAttachment> AnnouncementItem::imageAttachments() const
{
    QList<AnnouncementAttachment> images;
    for (const AnnouncementAttachment &attachment : attachments)
        if (attachment.isImage()) images.append(attachment);
    return images;
}

// The exact complement of imageAttachments(): each attachment lands in one of the two lists, in
// its original order, and an unknown type lands here.
QList<AnnouncementAttachment> AnnouncementItem::otherAttachments() const
{
    QList<AnnouncementAttachment> others;
    for (const AnnouncementAttachment &attachment : attachments)
        if (!attachment.isImage()) others.append(attachment);
    return others;
}

AnnouncementItem AnnouncementItem::copyWith(const IsoDateTime &time) const
{
    AnnouncementItem copy = *this;
    copy.isRead = true;
    // Replaces an earlier read time too; the item it is called on keeps its own state.
    copy.readAt = time;
    return copy;
}

AnnouncementFeedResult AnnouncementFeedResult::fromJson(const QJsonObject &json)
{
    const JsonRecord record(json);
    AnnouncementFeedResult result;
    const QJsonArray announcements = announcementArrayOr(record, u"announcements");
    result.announcements.reserve(announcements.size());
    for (qsizetype i = 0; i < announcements.size(); ++i) {
        const QJsonValue element = announcements.at(i);
        if (!element.isObject()) failElement(u"announcements", i, "an object"_L1, element);
        // A refused item throws out of the loop, so no partly filled feed is returned.
        result.announcements.append(AnnouncementItem::fromJson(element.toObject()));
    }
    result.unreadCount = intOr(record, u"unreadCount", 0);
    // These run after the items are read, yet a wrong type here still discards the list already
    // built.
    checkAnnouncementNumber(record, u"total");
    checkAnnouncementNumber(record, u"page");
    checkAnnouncementNumber(record, u"pageSize");
    return result;
}

/*
 * Reads and writes the "content" map of a message. kindOf names the kind of a map, the read
 * function of the matching struct turns the map into fields, and toJson builds a map again. The
 * readers of whole contents run inside readContent, which logs a refused map and rethrows, while
 * quotes and chat-record items are read leniently and drop or blank what does not fit. Keys that
 * belong to one device are removed by stripLocalKeys, which follows quotes and chat records
 * inward. The functions share constant tables but no changing state.
 */
#include "core/models/message_content.h"

#include "core/models/message_model.h"
#include "core/models/model_json.h"
#include "core/models/model_parse_error.h"
#include "core/utils/logger.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace ModelJson;

namespace {
// Removed by stripLocalKeys from the map itself and from the contents nested in it.
constexpr std::array kContentLocalOnlyKeys{"path"_L1, "bytes"_L1};

// Raw "type" values that kindOf folds into the single kind "call".
constexpr std::array kCallSignalKinds{
    "callInvite"_L1, "callAccept"_L1, "callReject"_L1,  "callCancel"_L1,
    "callHangup"_L1, "callBusy"_L1,   "callRinging"_L1, "callNoAnswer"_L1,
};

// Kinds as kindOf returns them, so "call" is listed but "callInvite" is not. Look up kindOf's
// result here, not the raw type.
constexpr std::array kKnownContentKinds{
    "text"_L1,     "image"_L1, "video"_L1,      "audio"_L1, "music"_L1,  "file"_L1,
    "location"_L1, "user"_L1,  "chatRecord"_L1, "note"_L1,  "system"_L1, "call"_L1,
};

// What a contact card's user record shows of a user: its profile, nothing of
// a session.
constexpr std::array kCardUserKeys{
    "objectId"_L1, "nickname"_L1, "avatar"_L1,    "gender"_L1,    "signature"_L1, "phone"_L1,  "email"_L1,
    "region"_L1,   "online"_L1,   "createdAt"_L1, "updatedAt"_L1, "settings"_L1,  "device"_L1,
};
// Session and key fields a user record can carry after a sign-in; a card
// read from a peer drops them.
constexpr std::array kCardCredentialKeys{
    "token"_L1, "aesKey"_L1, "hmacKey"_L1, "masterKey"_L1, "keyVersion"_L1, "newKeys"_L1,
};
// The device's session token, and its key that the REST client sends beside it.
constexpr std::array kCardDeviceSessionKeys{"token"_L1, "key"_L1};

// Declared ahead because the two strip functions call each other, one level of nesting at a time.
bool stripLocalKeys(QJsonObject &content);

// The "content" map of a chat-record item or of a quote, stripped in place.
bool stripNestedContent(QJsonObject &holder)
{
    // The inner map is taken out as a copy, so a change has to be inserted back into the holder.
    // When nothing was removed the insert is skipped and the caller learns that its own copy needs
    // no writing back either.
    const QJsonValue inner = holder.value("content"_L1);
    if (!inner.isObject()) return false;
    QJsonObject content = inner.toObject();
    if (!stripLocalKeys(content)) return false;
    holder.insert("content"_L1, content);
    return true;
}

// True when anything was removed. Leaves `content` untouched (and shared)
// otherwise: every message read from the server passes through here.
bool stripLocalKeys(QJsonObject &content)
{
    // Only texts and chat records are searched for nested contents. For a text that quotes a chat
    // record holding an image, the calls go text, quote, chat record, item, image, and the image's
    // "path" is removed; each level then writes its changed copy into the one above.
    bool changed = false;
    for (const auto key : kContentLocalOnlyKeys) {
        if (!content.contains(key)) continue;
        content.remove(key);
        changed = true;
    }
    const QString kind = MessageContent::kindOf(content);
    if (kind == "chatRecord"_L1) {
        const QJsonValue messages = content.value("messages"_L1);
        // Returns `changed`, not false: a key may already have been removed from this map itself.
        if (!messages.isArray()) return changed;
        QJsonArray items = messages.toArray();
        bool itemsChanged = false;
        // Items are replaced at their own index, so the order and length of the list stay the
        // same, and entries that are not objects are kept as they are.
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QJsonValue item = items.at(i);
            if (!item.isObject()) continue;
            QJsonObject itemObject = item.toObject();
            if (!stripNestedContent(itemObject)) continue;
            items.replace(i, itemObject);
            itemsChanged = true;
        }
        // Written back only after a real change, as an insert would detach the shared map.
        if (itemsChanged) content.insert("messages"_L1, items);
        return changed || itemsChanged;
    }
    if (kind == "text"_L1) {
        const QJsonValue quote = content.value("quote"_L1);
        if (!quote.isObject()) return changed;
        QJsonObject quoteObject = quote.toObject();
        if (!stripNestedContent(quoteObject)) return changed;
        content.insert("quote"_L1, quoteObject);
        return true;
    }
    return changed;
}

// Runs one kind's reader and, when it refuses the map, logs it as every
// model reader does. `reader` names it in the error's trail.
template <typename Read>
auto readContent(QLatin1StringView reader, const QJsonObject &content, Read read)
{
    try {
        // The record refers to `content` and ends with this call, so `read` must return values of
        // its own and nothing that points into the record.
        const JsonRecord record(content);
        return read(record);
    } catch (ModelParseError &error) {
        error.addReader(reader);
        Logger::error(QString(reader) + u" error"_s, {}, error.message(), error.stackTrace());
        // Message content is private to the user, so it too is logged through redactedText.
        Logger::error(u"JSON data: "_s + redactedText(content));
        throw;
    }
}

// A size in bytes: files on the cloud drive pass 2 GiB, so not an int.
qint64 contentFileSize(const JsonRecord &record)
{
    // A missing or null size counts as 0, while a text such as "12" is refused as the wrong type.
    const QJsonValue value = record.value(u"fileSize");
    if (value.isNull() || value.isUndefined()) return 0;
    if (!value.isDouble()) failType(u"fileSize", "a number"_L1, value);
    const double size = value.toDouble();
    // NaN fails both range comparisons below and would reach the cast to qint64, which is
    // undefined for it.
    if (std::isnan(size)) return 0;
    // 2^63 as a double; anything at or beyond it does not fit.
    constexpr double kInt64Limit = 9223372036854775808.0;
    // The range is checked before the cast because converting a double that does not fit is
    // undefined; such sizes are clamped to the nearest limit.
    if (size >= kInt64Limit) return std::numeric_limits<qint64>::max();
    if (size <= -kInt64Limit) return std::numeric_limits<qint64>::min();
    // Whole numbers keep every digit; fractions are cut toward zero.
    return value.toInteger(qint64(std::trunc(size)));
}

std::optional<double> contentCoordinate(const JsonRecord &record, QStringView key)
{
    // Missing stays distinct from 0, which is a real latitude and longitude. The range is not
    // checked here; hasValidPoint does that.
    const QJsonValue value = record.value(key);
    if (value.isNull() || value.isUndefined()) return std::nullopt;
    if (!value.isDouble()) failType(key, "a number"_L1, value);
    return value.toDouble();
}

void insertLocalPath(QJsonObject &json, const std::optional<QString> &path)
{
    if (path) json.insert(u"path"_s, *path);
}

void insertUnlessEmpty(QJsonObject &json, const QString &key, const QString &value)
{
    // A null string and "" both count as empty. The readers of these keys fall back to an empty
    // string, so leaving the key out loses nothing.
    if (!value.isEmpty()) json.insert(key, value);
}

// A measured length goes out only when there is one of at least a second.
void insertDuration(QJsonObject &json, int seconds)
{
    if (seconds > 0) json.insert(u"duration"_s, seconds);
}

// "path" (local only), "fileSize", "url" and "thumbnail": what every media kind has.
template <typename Media>
void readMediaFields(const JsonRecord &record, Media &media)
{
    // The path stays optional, so "no path" differs from an empty one; url and thumbnail become
    // empty strings when missing.
    media.path = optionalString(record, u"path");
    media.fileSize = contentFileSize(record);
    media.url = stringOr(record, u"url", QString());
    media.thumbnail = stringOr(record, u"thumbnail", QString());
}

template <typename Media>
QJsonObject mediaJson(const QString &kind, const Media &media)
{
    // The type, size and url are written even when they are 0 or empty; only path and thumbnail
    // can be absent.
    QJsonObject json{{u"type"_s, kind}, {u"fileSize"_s, media.fileSize}, {u"url"_s, media.url}};
    insertLocalPath(json, media.path);
    insertUnlessEmpty(json, u"thumbnail"_s, media.thumbnail);
    return json;
}

// Video, audio and music add a "fileName" and a measured "duration".
template <typename Media>
Media readTimedMedia(const JsonRecord &record)
{
    Media media;
    readMediaFields(record, media);
    // The fallback is the name a fresh Media starts with, so each media type can set its own
    // default in its struct.
    media.fileName = stringOr(record, u"fileName", media.fileName);
    // 0 stands for an unmeasured length, which insertDuration leaves out again on writing.
    media.durationSeconds = intOr(record, u"duration", 0);
    return media;
}

template <typename Media>
QJsonObject timedMediaJson(const QString &kind, const Media &media)
{
    QJsonObject json = mediaJson(kind, media);
    json.insert(u"fileName"_s, media.fileName);
    insertDuration(json, media.durationSeconds);
    return json;
}

// The device record of a card without the device's session fields.
QJsonObject withoutDeviceSession(QJsonObject user)
{
    // `user` is a copy, so the caller's record is not touched. A record whose device is missing or
    // not an object is returned unchanged. Cards pass through here both when read and when
    // written.
    const QJsonValue device = user.value("device"_L1);
    if (!device.isObject()) return user;
    QJsonObject deviceObject = device.toObject();
    for (const auto key : kCardDeviceSessionKeys)
        deviceObject.remove(key);
    user.insert("device"_L1, deviceObject);
    return user;
}

// A scalar as its text; empty for anything else.
QString recordText(const QJsonValue &value)
{
    if (value.isString()) return value.toString();
    // A peer may send an id as a number: 42 becomes "42". Null, lists and objects end up as an
    // empty string.
    if (value.isDouble() || value.isBool()) return value.toVariant().toString();
    return {};
}
} // namespace

// A missing, null or empty type means "text", and a call signal such as "callBusy" gives "call". A
// type that is not a string gives an empty kind, which isKnownKind rejects. Other texts are
// returned as they are, known or not, so a caller that needs a supported kind must ask isKnownKind
// as well.
QString MessageContent::kindOf(const QJsonObject &content)
{
    const QJsonValue type = content.value("type"_L1);
    if (type.isNull() || type.isUndefined()) return u"text"_s;
    if (!type.isString()) return QString();
    const QString text = type.toString();
    if (text.isEmpty()) return u"text"_s;
    if (isCallSignalKind(text)) return u"call"_s;
    return text;
}

// Takes the raw "type". The match is exact and case-sensitive, and plain "call" is not a signal.
bool MessageContent::isCallSignalKind(QStringView type)
{
    return std::find(kCallSignalKinds.begin(), kCallSignalKinds.end(), type) != kCallSignalKinds.end();
}

bool MessageContent::isKnownKind(QStringView kind)
{
    return std::find(kKnownContentKinds.begin(), kKnownContentKinds.end(), kind) != kKnownContentKinds.end();
}

QJsonObject MessageContent::withoutLocalKeys(const QJsonObject &content)
{
    // The copy shares its data with the argument until something is removed, so a content without
    // local keys costs no deep copy.
    QJsonObject copy = content;
    stripLocalKeys(copy);
    return copy;
}

QJsonObject MessageContent::forwardedCopy(const QJsonObject &content, const QString &toUserId)
{
    QJsonObject copy = content;
    if (!toUserId.isEmpty()) copy.insert(u"toUserId"_s, toUserId);
    return copy;
}

// QJsonObject keeps its keys sorted, so the order of insertion does not matter: b=1 then a=2 gives
// {"a":2,"b":1}. The order inside lists does matter. Local keys are part of the result unless the
// caller strips them first.
QByteArray MessageContent::contentKey(const QJsonObject &content)
{
    return QJsonDocument(content).toJson(QJsonDocument::Compact);
}

bool MessageContent::sameContent(const QJsonObject &a, const QJsonObject &b)
{
    // Compared through contentKey, so that equal contents and equal keys cannot come to mean
    // different things.
    return contentKey(a) == contentKey(b);
}

// Gives nothing, not a parse error, when the quote lacks a string objectId, a string userId or a
// content object, so a damaged quote does not cost the reader the text around it. A nickname of
// the wrong type is dropped on its own.
std::optional<QuoteSnapshot> QuoteSnapshot::read(const QJsonValue &quote)
{
    if (!quote.isObject()) return std::nullopt;
    // Must be a named object: JsonRecord keeps a reference, and a temporary passed to it would be
    // gone by the first lookup.
    const QJsonObject json = quote.toObject();
    const JsonRecord record(json);
    const QJsonValue objectId = record.value(u"objectId");
    const QJsonValue userId = record.value(u"userId");
    const QJsonValue content = record.value(u"content");
    if (!objectId.isString() || !userId.isString() || !content.isObject()) return std::nullopt;
    const QJsonValue nickname = record.value(u"nickname");
    return QuoteSnapshot{.objectId = objectId.toString(),
                         .userId = userId.toString(),
                         .nickname = nickname.isString() ? std::optional(nickname.toString()) : std::nullopt,
                         .content = MessageContent::withoutLocalKeys(content.toObject()),
                         .createdAt = sanitizedDateOrNow(record, u"createdAt")};
}

// Strips the content again although read has done so, because the struct can also be filled in
// directly from a local message.
QJsonObject QuoteSnapshot::toJson() const
{
    return QJsonObject{
        {u"objectId"_s, objectId},
        {u"userId"_s, userId},
        {u"nickname"_s, ModelJson::toJson(nickname)},
        {u"content"_s, MessageContent::withoutLocalKeys(content)},
        {u"createdAt"_s, createdAt.toString()},
    };
}

TextContent TextContent::read(const QJsonObject &content)
{
    // With no "quote" key the record gives Undefined, which QuoteSnapshot::read turns into no
    // quote.
    return readContent("TextContent.read"_L1, content, [](const JsonRecord &record) {
        return TextContent{.text = stringOr(record, u"text", QString()),
                           .atUserIds = stringListOr(record, u"atUserIds", {}),
                           .quote = QuoteSnapshot::read(record.value(u"quote"))};
    });
}

QJsonObject TextContent::toJson() const
{
    // Mentions and quote are added only when present, so a plain message is just
    // {"type":"text","text":"hi"}.
    QJsonObject json{{u"type"_s, u"text"_s}, {u"text"_s, text}};
    if (!atUserIds.isEmpty()) json.insert(u"atUserIds"_s, QJsonArray::fromStringList(atUserIds));
    if (quote) json.insert(u"quote"_s, quote->toJson());
    return json;
}

ImageContent ImageContent::read(const QJsonObject &content)
{
    return readContent("ImageContent.read"_L1, content, [](const JsonRecord &record) {
        ImageContent image;
        readMediaFields(record, image);
        return image;
    });
}

QJsonObject ImageContent::toJson() const
{
    return mediaJson(u"image"_s, *this);
}

VideoContent VideoContent::read(const QJsonObject &content)
{
    return readContent("VideoContent.read"_L1, content,
                       [](const JsonRecord &record) { return readTimedMedia<VideoContent>(record); });
}

QJsonObject VideoContent::toJson() const
{
    return timedMediaJson(u"video"_s, *this);
}

AudioContent AudioContent::read(const QJsonObject &content)
{
    return readContent("AudioContent.read"_L1, content,
                       [](const JsonRecord &record) { return readTimedMedia<AudioContent>(record); });
}

QJsonObject AudioContent::toJson() const
{
    return timedMediaJson(u"audio"_s, *this);
}

MusicContent MusicContent::read(const QJsonObject &content)
{
    // The shared media fields come first, through readTimedMedia; title and artist are then read
    // on top and stay unset when missing.
    return readContent("MusicContent.read"_L1, content, [](const JsonRecord &record) {
        MusicContent music = readTimedMedia<MusicContent>(record);
        music.title = optionalString(record, u"title");
        music.artist = optionalString(record, u"artist");
        return music;
    });
}

QJsonObject MusicContent::toJson() const
{
    return timedMediaJson(u"music"_s, *this);
}

FileContent FileContent::read(const QJsonObject &content)
{
    return readContent("FileContent.read"_L1, content, [](const JsonRecord &record) {
        FileContent file;
        readMediaFields(record, file);
        file.fileName = stringOr(record, u"fileName", QString());
        file.fromCloudDrive = boolOr(record, u"fromCloudDrive", false);
        file.cloudDriveId = stringOr(record, u"cloudDriveId", QString());
        file.mimeType = optionalString(record, u"mimeType");
        return file;
    });
}

QJsonObject FileContent::toJson() const
{
    QJsonObject json = mediaJson(u"file"_s, *this);
    json.insert(u"fileName"_s, fileName);
    // Other files get neither cloud drive key, and read then restores false and an empty id from
    // its fallbacks.
    if (fromCloudDrive) {
        // The cloud drive's file lives on the server only.
        json.remove(u"path"_s);
        json.insert(u"cloudDriveId"_s, cloudDriveId);
        json.insert(u"fromCloudDrive"_s, true);
    }
    return json;
}

bool LocationContent::hasValidPoint() const
{
    // Both values must be present before they are dereferenced. The limits themselves are valid:
    // 90 and 180 pass, 90.5 as a latitude fails. read does not call this, so a location can be
    // read with numbers that are no point on the map, and code that places it has to ask first.
    if (!lat || !lng || !std::isfinite(*lat) || !std::isfinite(*lng)) return false;
    return std::abs(*lat) <= 90.0 && std::abs(*lng) <= 180.0;
}

LocationContent LocationContent::read(const QJsonObject &content)
{
    return readContent("LocationContent.read"_L1, content, [](const JsonRecord &record) {
        return LocationContent{.lat = contentCoordinate(record, u"lat"),
                               .lng = contentCoordinate(record, u"lng"),
                               .name = stringOr(record, u"name", QString()),
                               .address = stringOr(record, u"address", QString())};
    });
}

QJsonObject LocationContent::toJson() const
{
    QJsonObject json{{u"type"_s, u"location"_s}};
    // Each coordinate is written on its own, so a location with only one of them keeps it through
    // a round trip.
    if (lat) json.insert(u"lat"_s, *lat);
    if (lng) json.insert(u"lng"_s, *lng);
    insertUnlessEmpty(json, u"name"_s, name);
    insertUnlessEmpty(json, u"address"_s, address);
    return json;
}

UserCardContent UserCardContent::read(const QJsonObject &content)
{
    return readContent("UserCardContent.read"_L1, content, [](const JsonRecord &record) {
        const QJsonValue user = record.value(u"user");
        // A card without a user is accepted and gives a default one; only a user of the wrong type
        // is refused.
        if (user.isNull() || user.isUndefined()) return UserCardContent{};
        if (!user.isObject()) failType(u"user", "an object"_L1, user);
        // Session and key fields are removed before UserModel::fromJson runs, so a peer's values
        // for them never reach the model.
        QJsonObject json = withoutDeviceSession(user.toObject());
        for (const auto key : kCardCredentialKeys)
            json.remove(key);
        // A card may come from a client that leaves empty fields out.
        for (const auto key : {"objectId"_L1, "nickname"_L1, "avatar"_L1}) {
            // Null counts as missing here. A value of another type is left in place for
            // UserModel::fromJson to judge.
            const QJsonValue value = json.value(key);
            if (value.isNull() || value.isUndefined()) json.insert(key, QString());
        }
        return UserCardContent{.user = UserModel::fromJson(json)};
    });
}

QJsonObject UserCardContent::toJson() const
{
    const QJsonObject full = user.toJson();
    QJsonObject card;
    // Copies by a list of allowed keys, so a field added to UserModel later stays out of cards
    // until it is listed. A key that the full record lacks gives Undefined, and inserting that
    // adds no entry. "device" is on the list, which is why its session fields are removed
    // separately below.
    for (const auto key : kCardUserKeys)
        card.insert(key, full.value(key));
    return QJsonObject{{u"type"_s, u"user"_s}, {u"user"_s, withoutDeviceSession(card)}};
}

NoteContent NoteContent::read(const QJsonObject &content)
{
    return readContent("NoteContent.read"_L1, content, [](const JsonRecord &record) {
        // The fallback title comes from a default NoteContent, so its wording is kept in the
        // struct alone.
        return NoteContent{.noteId = stringOr(record, u"noteId", QString()),
                           .title = stringOr(record, u"title", NoteContent().title),
                           .preview = stringOr(record, u"preview", QString()),
                           .mediaCount = intOr(record, u"mediaCount", 0)};
    });
}

QJsonObject NoteContent::toJson() const
{
    return QJsonObject{{u"type"_s, u"note"_s},
                       {u"noteId"_s, noteId},
                       {u"title"_s, title},
                       {u"preview"_s, preview},
                       {u"mediaCount"_s, mediaCount}};
}

ChatRecordContent ChatRecordContent::fromMessages(const QString &title, const QList<MessageModel> &messages)
{
    // The count is the number of messages passed in. Their order is kept, a missing nickname
    // becomes empty, and each content is stripped of local keys, nested ones included.
    ChatRecordContent record{.title = title, .count = int(messages.size())};
    record.messages.reserve(messages.size());
    for (const MessageModel &message : messages) {
        record.messages.append(ChatRecordItem{.userId = message.userId,
                                              .nickname = message.nickname.value_or(QString()),
                                              .createdAt = message.createdAt,
                                              .content = MessageContent::withoutLocalKeys(message.content)});
    }
    return record;
}

// Does not refuse a list for one bad entry. From a list of a valid item, the number 5 and an item
// whose content is a text, it returns two items: the number is skipped, and the last item keeps
// its place with an empty content, which kindOf treats as "text".
QList<ChatRecordItem> ChatRecordItem::listFromContent(const QJsonObject &content)
{
    QList<ChatRecordItem> items;
    const QJsonValue messages = content.value("messages"_L1);
    if (!messages.isArray()) return items;
    for (const QJsonValue &element : messages.toArray()) {
        if (!element.isObject()) continue;
        const QJsonObject item = element.toObject();
        const QJsonValue itemContent = item.value("content"_L1);
        items.append({.userId = recordText(item.value("userId"_L1)),
                      .nickname = recordText(item.value("nickname"_L1)),
                      .createdAt = sanitizedDate(item.value("createdAt"_L1)),
                      .content = itemContent.isObject() ? itemContent.toObject() : QJsonObject()});
    }
    return items;
}

ChatRecordContent ChatRecordContent::read(const QJsonObject &content)
{
    return readContent("ChatRecordContent.read"_L1, content, [&content](const JsonRecord &record) {
        ChatRecordContent chatRecord;
        const QJsonValue messages = record.value(u"messages");
        // Missing or null messages leave the list empty; any other type that is not a list is
        // refused. listFromContent takes the whole map, which is why the lambda captures
        // `content`.
        if (messages.isArray()) {
            chatRecord.messages = ChatRecordItem::listFromContent(content);
        } else if (!messages.isNull() && !messages.isUndefined()) {
            failType(u"messages", "a list"_L1, messages);
        }
        chatRecord.title = stringOr(record, u"title", chatRecord.title);
        // Read after the messages because their number is the fallback. A count that is given wins
        // even when it differs: 50 with 20 readable items stays 50.
        chatRecord.count = intOr(record, u"count", int(chatRecord.messages.size()));
        return chatRecord;
    });
}

QJsonObject ChatRecordContent::toJson() const
{
    QJsonArray items;
    for (const ChatRecordItem &item : messages) {
        // An item without a date is written with null, so the key is present in each item.
        items.append(QJsonObject{{u"userId"_s, item.userId},
                                 {u"nickname"_s, item.nickname},
                                 {u"createdAt"_s, item.createdAt ? QJsonValue(item.createdAt->toString()) : QJsonValue()},
                                 {u"content"_s, item.content}});
    }
    return QJsonObject{{u"type"_s, u"chatRecord"_s}, {u"title"_s, title}, {u"count"_s, count}, {u"messages"_s, items}};
}

SystemContent SystemContent::read(const QJsonObject &content)
{
    return readContent("SystemContent.read"_L1, content, [](const JsonRecord &record) {
        return SystemContent{.text = stringOr(record, u"text", QString())};
    });
}

QJsonObject SystemContent::toJson() const
{
    return QJsonObject{{u"type"_s, u"system"_s}, {u"text"_s, text}};
}

CallRecordContent CallRecordContent::read(const QJsonObject &content)
{
    return readContent("CallRecordContent.read"_L1, content, [](const JsonRecord &record) {
        // Keeps the raw type, such as "callHangup", which kindOf would reduce to "call"; toJson
        // writes it back unchanged.
        return CallRecordContent{.signal = stringOr(record, u"type", QString()),
                                 .callType = stringOr(record, u"callType", CallRecordContent().callType),
                                 .durationSeconds = optionalInt(record, u"duration")};
    });
}

QJsonObject CallRecordContent::toJson() const
{
    QJsonObject json{{u"type"_s, signal}, {u"callType"_s, callType}};
    // A duration of 0 is written when set, unlike in insertDuration, so "0 seconds" and "no
    // duration" stay apart.
    if (durationSeconds) json.insert(u"duration"_s, *durationSeconds);
    return json;
}

// Reads the plain "call" type. kindOf answers "call" for call signals too, so isCallSignalKind on
// the raw type is what separates this content from a CallRecordContent.
CallContent CallContent::read(const QJsonObject &content)
{
    return readContent("CallContent.read"_L1, content, [](const JsonRecord &record) {
        return CallContent{.callType = stringOr(record, u"callType", CallContent().callType),
                           .callSubType = stringOr(record, u"callSubType", QString())};
    });
}

QJsonObject CallContent::toJson() const
{
    return QJsonObject{{u"type"_s, u"call"_s}, {u"callType"_s, callType}, {u"callSubType"_s, callSubType}};
}

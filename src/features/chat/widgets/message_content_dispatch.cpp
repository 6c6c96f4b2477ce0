/*
 * Turns a message's JSON content into a flat map of inputs for the view that draws it. QML calls
 * inputsFor(), which checks the type, packs the row's facts into a Row and passes both to
 * viewInputs(), where one branch per kind builds the map and the last return covers kinds without
 * a branch. The small readers at the top treat a value of the wrong JSON type like a missing one,
 * so a malformed message still gets a map. The remaining functions answer single questions about a
 * message, such as its recall notice or its gallery, and no function here changes any state of the
 * object.
 */
#include "features/chat/widgets/message_content_dispatch.h"

#include "core/api/api_service.h"
#include "core/models/message_content.h"
#include "core/models/message_model.h"
#include "core/utils/message_preview.h"
#include "features/chat/widgets/message_file_actions.h"
#include "geo/location_picker/picked_location.h"

#include <QJSEngine>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
// A text key's value; `fallback` when it is absent or not a text.
QString dispatchText(const QJsonObject &content, QLatin1StringView key, const QString &fallback = {})
{
    const QJsonValue value = content.value(key);
    return value.isString() ? value.toString() : fallback;
}

// A whole number key's value; none when it is absent or not a whole number.
std::optional<int> dispatchWholeNumber(const QJsonObject &content, QLatin1StringView key)
{
    const QJsonValue value = content.value(key);
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    // 12.0 passes as 12, while 12.5 and 3000000000 give none. The limit keeps the cast to int
    // defined, since converting a double outside the range of int is undefined behaviour.
    if (std::trunc(number) != number || std::abs(number) > 2147483647.0) return std::nullopt;
    return int(number);
}

QVariant dispatchOptionalNumber(const std::optional<int> &number)
{
    // An invalid QVariant reaches QML as undefined, so a view can tell an unknown size from a size
    // of 0.
    return number ? QVariant(*number) : QVariant();
}
} // namespace

MessageContentDispatch::MessageContentDispatch()
{
    // The only instance is the static one in create(), so a QML engine must not take ownership: it
    // would try to delete an object that was never allocated with new.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
}

MessageContentDispatch *MessageContentDispatch::create(QQmlEngine *, QJSEngine *)
{
    // Every engine that asks gets this same object, built on the first request and kept until the
    // process ends.
    static MessageContentDispatch dispatch;
    return &dispatch;
}

QVariantMap MessageContentDispatch::viewInputs(const MessageModel &message, const Row &row, const ApiService &api)
{
    const QJsonObject &content = message.content;
    const QString kind = MessageContent::kindOf(content);
    const QString path = dispatchText(content, "path"_L1);
    const QString url = dispatchText(content, "url"_L1);
    // A picture's or video's "path" names a file on the sender's machine: only the sender's own is here.
    const QString ownPath = row.isOwn ? path : QString();
    // The sender of a picture gets the path of the original file. For everybody else ownPath is
    // empty, so the menu works with what parseFileURL() makes of the url.
    const QString mediaMenuPath = !ownPath.isEmpty() ? ownPath : api.parseFileURL(url);

    if (kind == "text"_L1)
        return {{u"kind"_s, kind},
                {u"text"_s, dispatchText(content, "text"_L1)},
                {u"maxLength"_s, 300},
                {u"expandable"_s, true},
                {u"withMenu"_s, true}};
    if (kind == "image"_L1)
        return {{u"kind"_s, kind},
                {u"path"_s, ownPath},
                {u"url"_s, url},
                {u"thumbnail"_s, dispatchText(content, "thumbnail"_L1)},
                {u"bytes"_s, content.contains("bytes"_L1) ? content.value("bytes"_L1).toVariant() : QVariant()},
                {u"menuPath"_s, mediaMenuPath}};
    // A missing duration becomes 0, but a missing fileSize stays undefined, so the view has to
    // handle both forms.
    if (kind == "video"_L1)
        return {{u"kind"_s, kind},
                {u"thumbnail"_s, dispatchText(content, "thumbnail"_L1)},
                {u"duration"_s, dispatchWholeNumber(content, "duration"_L1).value_or(0)},
                {u"fileSize"_s, dispatchOptionalNumber(dispatchWholeNumber(content, "fileSize"_L1))},
                {u"url"_s, url},
                {u"path"_s, path},
                {u"isUploading"_s, message.status == u"uploading"_s},
                {u"messageId"_s, message.objectId},
                {u"menuPath"_s, mediaMenuPath}};
    if (kind == "file"_L1) {
        // The path comes first and the url stands in for it, with no regard to who sent the file.
        // Only a message with neither is marked unavailable.
        const QString filePath = !path.isEmpty() ? path : url;
        return {{u"kind"_s, kind},
                {u"path"_s, filePath},
                {u"fileName"_s, dispatchText(content, "fileName"_L1)},
                {u"fileSize"_s, dispatchOptionalNumber(dispatchWholeNumber(content, "fileSize"_L1))},
                {u"fromCloudDrive"_s, content.value("fromCloudDrive"_L1).toBool(false)},
                {u"unavailable"_s, filePath.isEmpty()},
                {u"url"_s, url}};
    }
    if (kind == "audio"_L1)
        return {{u"kind"_s, kind},
                {u"path"_s, path},
                {u"url"_s, url},
                {u"duration"_s, dispatchWholeNumber(content, "duration"_L1).value_or(0)},
                {u"fileName"_s, dispatchText(content, "fileName"_L1, u"音频消息"_s)}};
    if (kind == "music"_L1)
        return {{u"kind"_s, kind},
                {u"fileName"_s, dispatchText(content, "fileName"_L1, u"音乐消息"_s)},
                {u"duration"_s, dispatchWholeNumber(content, "duration"_L1).value_or(0)},
                {u"fileSize"_s, dispatchOptionalNumber(dispatchWholeNumber(content, "fileSize"_L1))},
                {u"path"_s, path},
                {u"url"_s, url},
                // Another user's music has no path here: its menu names the file by its address.
                {u"menuPath"_s, !path.isEmpty() ? path : url}};
    if (kind == "user"_L1) {
        // Declared outside the try block so that a reader that throws leaves a default user to
        // draw, not a missing "user" input.
        UserModel user;
        try {
            user = UserCardContent::read(content).user;
        } catch (const std::exception &) {
            // Logged by the reader; the card then shows an empty user.
        }
        return {{u"kind"_s, kind}, {u"user"_s, QVariant::fromValue(user)}};
    }
    if (kind == "location"_L1)
        return {{u"kind"_s, kind},
                {u"name"_s, dispatchText(content, "name"_L1)},
                {u"address"_s, dispatchText(content, "address"_L1)}};
    if (kind == "call"_L1) {
        const QString callType = dispatchText(content, "callType"_L1, u"voice"_s);
        const QString signalType = dispatchText(content, "type"_L1);
        // Kept optional instead of falling back to 0, so that callMessagePreview() can tell a call
        // without a duration from one of 0 seconds.
        const std::optional<int> duration = dispatchWholeNumber(content, "duration"_L1);
        return {{u"kind"_s, kind},
                {u"callType"_s, callType},
                {u"signalType"_s, signalType},
                {u"duration"_s, dispatchOptionalNumber(duration)},
                {u"line"_s,
                 callMessagePreview(callType, signalType, duration ? std::optional<qint64>(*duration) : std::nullopt)}};
    }
    if (kind == "note"_L1 || kind == "chatRecord"_L1) return {{u"kind"_s, kind}, {u"content"_s, content}};
    if (kind == "system"_L1) {
        if (!message.isRevoked) return {{u"kind"_s, kind}, {u"text"_s, dispatchText(content, "text"_L1)}};
        QVariantMap inputs{{u"kind"_s, kind}, {u"text"_s, recallNoticeText(message, row)}};
        const QString recalled = message.originalContent.value_or(QString());
        // The key is added only for the user's own recalled message whose text is still there. A
        // view can therefore test for the presence of "recalledText" and needs no further check of
        // who sent it.
        if (row.isOwn && !recalled.isEmpty()) inputs.insert(u"recalledText"_s, recalled);
        return inputs;
    }
    // The map says "unknown" and not the original kind, so the view has a single value to match
    // for all kinds that have no branch above.
    return {{u"kind"_s, u"unknown"_s},
            {u"text"_s, MessageContent::kUnknownKindBubbleText.toString()},
            {u"maxLength"_s, 200}};
}

QVariantMap MessageContentDispatch::inputsFor(const QVariant &message, bool isOwn, bool showNickname,
                                              const QString &senderNickname) const
{
    // A value of another type gives a map with "kind" alone, without the text and maxLength that
    // viewInputs() adds for an unknown kind.
    if (message.metaType() != QMetaType::fromType<MessageModel>()) return {{u"kind"_s, u"unknown"_s}};
    return viewInputs(message.value<MessageModel>(),
                      Row{.isOwn = isOwn, .showNickname = showNickname, .senderNickname = senderNickname},
                      MessageFileActions::apiService());
}

QString MessageContentDispatch::callLine(const QString &callType, const QString &signalType,
                                         const QVariant &duration) const
{
    // toInt() clears the flag for an undefined value, which keeps a call without a duration apart
    // from one of 0 seconds, as in viewInputs().
    bool whole = false;
    const int seconds = duration.toInt(&whole);
    return callMessagePreview(callType, signalType, whole ? std::optional<qint64>(seconds) : std::nullopt);
}

QString MessageContentDispatch::recallNoticeText(const MessageModel &message, const Row &row)
{
    // The order matters: the user's own recall never shows a name, and a conversation without
    // names never reaches the lookup. The member list's name goes before the one stored in the
    // message, and when both are empty the notice falls back to the wording without a name.
    if (row.isOwn) return u"你撤回了一条消息"_s;
    if (!row.showNickname) return u"对方撤回了一条消息"_s;
    const QString name = !row.senderNickname.isEmpty() ? row.senderNickname : message.nickname.value_or(QString());
    return name.isEmpty() ? u"对方撤回了一条消息"_s : name + u"撤回了一条消息"_s;
}

std::optional<MessageContentDispatch::Gallery> MessageContentDispatch::galleryFor(const QList<MessageModel> &source,
                                                                                  const QString &messageId)
{
    Gallery gallery;
    // Walking backwards turns newest first into oldest first. With a source of picture m3, text m2
    // and video m1, the gallery is m1, m3, and opening it at m3 gives index 1.
    for (auto it = source.crbegin(); it != source.crend(); ++it) {
        const QString type = it->content.value("type"_L1).toString();
        if (type != "image"_L1 && type != "video"_L1 && type != "music"_L1) continue;
        gallery.messages.append(*it);
    }
    if (gallery.messages.isEmpty()) return std::nullopt;
    for (qsizetype i = 0; i < gallery.messages.size(); ++i) {
        // The index is searched in the filtered list, not in source, because the skipped messages
        // shift the positions.
        if (gallery.messages.at(i).objectId == messageId) {
            gallery.initialIndex = int(i);
            break;
        }
    }
    return gallery;
}

std::optional<QString> MessageContentDispatch::noteIdOf(const QJsonObject &content)
{
    const QString noteId = dispatchText(content, "noteId"_L1);
    if (noteId.isEmpty()) return std::nullopt;
    return noteId;
}

bool MessageContentDispatch::opensLocation(const QJsonObject &content)
{
    const QJsonValue lat = content.value("lat"_L1);
    const QJsonValue lng = content.value("lng"_L1);
    if (!lat.isDouble() || !lng.isDouble()) return false;
    return GeoPoint{.latitude = lat.toDouble(), .longitude = lng.toDouble()}.isValid();
}

/*
 * Checks how the JSON content of a chat message is classified, read into typed records, written
 * back, compared and prepared for sending or forwarding. Most tables hold JSON as text: a row goes
 * through jsonObject, then through the code under test, and the result is compared as text with
 * the expected JSON. Two rules run through the tests. Written content has one fixed form that
 * reads back as itself, and device-bound keys such as path and bytes, like account credentials,
 * must not travel with it. Tests whose result depends on the current time pin the clock first.
 */
#include "core/models/message_content.h"
#include "core/models/message_model.h"
#include "core/models/model_parse_error.h"
#include "json_literal.h"
#include "log_capture.h"
#include "scoped_clock.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {
// The instant the clock is pinned to: what an unreadable time reads as.
const QDateTime kContentNow = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone::utc());

using ContentRewrite = QJsonObject (*)(const QJsonObject &);

// Gives the record types one common function signature, so that contentRewrite can keep them in a
// single table. A record fits if it has a static read taking a QJsonObject and a toJson returning
// one. An exception from read passes through to the caller, which refuses relies on.
template <typename Record>
QJsonObject readThenWrite(const QJsonObject &content)
{
    return Record::read(content).toJson();
}

// The reader a row names, read and written again.
ContentRewrite contentRewrite(const QString &reader)
{
    // The keys are the names used in the reader column of the tables, not values of the JSON type
    // key. A hang-up content, for instance, has the type callHangup but is read by callRecord.
    static const QHash<QString, ContentRewrite> readers{
        {u"text"_s, &readThenWrite<TextContent>},         {u"image"_s, &readThenWrite<ImageContent>},
        {u"video"_s, &readThenWrite<VideoContent>},       {u"audio"_s, &readThenWrite<AudioContent>},
        {u"music"_s, &readThenWrite<MusicContent>},       {u"file"_s, &readThenWrite<FileContent>},
        {u"location"_s, &readThenWrite<LocationContent>}, {u"user"_s, &readThenWrite<UserCardContent>},
        {u"note"_s, &readThenWrite<NoteContent>},         {u"chatRecord"_s, &readThenWrite<ChatRecordContent>},
        {u"system"_s, &readThenWrite<SystemContent>},     {u"callRecord"_s, &readThenWrite<CallRecordContent>},
        {u"call"_s, &readThenWrite<CallContent>},
    };
    // QHash::value returns a default-constructed value for a missing key, here a null function
    // pointer, which the next line tests.
    const ContentRewrite rewrite = readers.value(reader);
    // A misspelt reader name is a mistake in the table, so it ends the whole run instead of
    // failing one row.
    if (!rewrite) qFatal("no content reader named %s", qPrintable(reader));
    return rewrite;
}

// Builds a message whose sender id is derived from its own id, so m3 comes from u-m3 and an entry
// in a chat record can be traced to its message. The creation time has six fraction digits, which
// shows whether microseconds survive a conversion.
MessageModel contentMessage(const QString &id, const std::optional<QString> &nickname, const QByteArray &content)
{
    return MessageModel{.objectId = id,
                        .createdAt = *IsoDateTime::parse(u"2026-03-04T05:06:07.123456Z"_s),
                        .userId = u"u-"_s + id,
                        .nickname = nickname,
                        .content = jsonObject(content)};
}
} // namespace

class TestMessageContent : public QObject
{
    Q_OBJECT

private slots:
    void kindOf_data();
    void kindOf();
    void readWrite_data();
    void readWrite();
    void defaultsNotWritten();
    void refuses_data();
    void refuses();
    void localKeysRemoved_data();
    void localKeysRemoved();
    void serverMessageLosesLocalKeys_data();
    void serverMessageLosesLocalKeys();
    void contactCardHoldsNoCredentials();
    void contactCardReader_data();
    void contactCardReader();
    void chatRecordFromMessages();
    void chatRecordEntries_data();
    void chatRecordEntries();
    void locationPoint_data();
    void locationPoint();
    void forwardedCopy_data();
    void forwardedCopy();
    void contentKeyIgnoresInsertionOrder();
};

void TestMessageContent::kindOf_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("known");

    // An absent, null or empty type all count as text, so content without a usable type is still
    // shown as a text message.
    QTest::newRow("no type is text") << R"({"text": "hi"})"_ba << u"text"_s << true;
    QTest::newRow("null type is text") << R"({"type": null})"_ba << u"text"_s << true;
    QTest::newRow("empty type is text") << R"({"type": ""})"_ba << u"text"_s << true;
    QTest::newRow("image") << R"({"type": "image"})"_ba << u"image"_s << true;
    QTest::newRow("chat record") << R"({"type": "chatRecord"})"_ba << u"chatRecord"_s << true;
    QTest::newRow("call") << R"({"type": "call"})"_ba << u"call"_s << true;
    // These eight signal types are folded into the kind call, although their records keep the
    // original signal as type when they are written. A signal that should appear as a call has to
    // be in the set that kindOf recognises, and a heartbeat is not.
    for (const auto signal : {"callInvite", "callAccept", "callReject", "callCancel", "callHangup", "callBusy",
                              "callRinging", "callNoAnswer"}) {
        QTest::addRow("%s is a call record", signal)
            << (R"({"type": ")" + QByteArray(signal) + R"("})") << u"call"_s << true;
    }
    QTest::newRow("heartbeat is no call record") << R"({"type": "callHeartbeat"})"_ba << u"callHeartbeat"_s << false;
    QTest::newRow("unknown kind") << R"({"type": "sticker"})"_ba << u"sticker"_s << false;
    QTest::newRow("kinds are case-sensitive") << R"({"type": "Image"})"_ba << u"Image"_s << false;
    // A type of the wrong JSON kind does not fall back to text, even with a text key beside it.
    // The result is an empty kind, which isKnownKind refuses, whereas an empty type string is read
    // as text.
    QTest::newRow("type not a text") << R"({"type": 3, "text": "hi"})"_ba << QString() << false;
}

void TestMessageContent::kindOf()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, kind);
    QFETCH(bool, known);

    QCOMPARE(MessageContent::kindOf(jsonObject(content)), kind);
    QCOMPARE(MessageContent::isKnownKind(kind), known);
}

void TestMessageContent::readWrite_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("written");

    // text
    QTest::newRow("text: nothing but defaults") << u"text"_s << R"({})"_ba
                                                << R"({"type": "text", "text": ""})"_ba;
    // An empty mention list is left out when writing, so a message with an empty list and one
    // without the key end up in the same form.
    QTest::newRow("text: no mentions, no key") << u"text"_s << R"({"text": "hi", "atUserIds": []})"_ba
                                               << R"({"type": "text", "text": "hi"})"_ba;
    QTest::newRow("text: mentions in order")
        << u"text"_s << R"({"type": "text", "text": "@b @所有人", "atUserIds": ["u2", "all"]})"_ba
        << R"({"type": "text", "text": "@b @所有人", "atUserIds": ["u2", "all"]})"_ba;
    // The quoted content loses path and bytes, unknown keys such as extra are dropped, and the
    // time takes the fixed form: .5Z becomes .500Z.
    QTest::newRow("text: quote of an image, without its path")
        << u"text"_s << R"({"text": "看这个", "quote": {"objectId": "m0", "userId": "u2", "nickname": "李四",
               "content": {"type": "image", "url": "img/a.png", "path": "/cache/image/a.png", "bytes": "AA=="},
               "createdAt": "2026-03-01T08:00:00.5Z", "extra": 1}})"_ba
        << R"({"type": "text", "text": "看这个", "quote": {"objectId": "m0", "userId": "u2", "nickname": "李四",
               "content": {"type": "image", "url": "img/a.png"}, "createdAt": "2026-03-01T08:00:00.500Z"}})"_ba;
    // The nickname of a quote is written as null when missing, unlike most optional keys, which
    // are left out. The unreadable time becomes the pinned moment, 05:06:07.000Z, so this row
    // needs the ScopedClock in readWrite.
    QTest::newRow("text: quote without nickname writes null, bad time reads now")
        << u"text"_s
        << R"({"text": "a", "quote": {"objectId": "m0", "userId": "u2", "content": {}, "createdAt": "yesterday"}})"_ba
        << R"({"type": "text", "text": "a", "quote": {"objectId": "m0", "userId": "u2", "nickname": null,
               "content": {}, "createdAt": "2026-03-04T05:06:07.000Z"}})"_ba;
    // A quote that cannot be used is dropped without an error, and the message text survives. This
    // is more lenient than the fields in refuses_data, where a value of the wrong type makes the
    // whole read fail.
    QTest::newRow("text: quote without objectId is ignored")
        << u"text"_s << R"({"text": "a", "quote": {"userId": "u2", "content": {}}})"_ba
        << R"({"type": "text", "text": "a"})"_ba;
    QTest::newRow("text: quote whose content is no map is ignored")
        << u"text"_s << R"({"text": "a", "quote": {"objectId": "m0", "userId": "u2", "content": "hi"}})"_ba
        << R"({"type": "text", "text": "a"})"_ba;
    QTest::newRow("text: quote that is no map is ignored") << u"text"_s << R"({"text": "a", "quote": "m0"})"_ba
                                                           << R"({"type": "text", "text": "a"})"_ba;

    // media
    QTest::newRow("image: local copy keeps path, never bytes or a name")
        << u"image"_s
        << R"({"type": "image", "path": "/cache/image/a.png", "bytes": "AA==", "fileSize": 10, "url": "img/a.png",
               "thumbnail": "img/t.png", "fileName": "a.png"})"_ba
        << R"({"type": "image", "path": "/cache/image/a.png", "fileSize": 10, "url": "img/a.png",
               "thumbnail": "img/t.png"})"_ba;
    // The size and the URL are written even when nothing is known about them, while path and
    // thumbnail appear only when they have a value.
    QTest::newRow("image: defaults") << u"image"_s << R"({"type": "image"})"_ba
                                     << R"({"type": "image", "fileSize": 0, "url": ""})"_ba;
    // 5,000,000,001 is above 2^32 = 4,294,967,296, so a size held in 32 bits anywhere between
    // reading and writing would come back changed.
    QTest::newRow("image: size past 4 GiB keeps every byte")
        << u"image"_s << R"({"fileSize": 5000000001, "url": "u"})"_ba
        << R"({"type": "image", "fileSize": 5000000001, "url": "u"})"_ba;
    // Here 0 means that the length was not measured. It is left out when writing, just like the
    // empty thumbnail, so a reader of the result cannot take it for a real length.
    QTest::newRow("video: no measured length, no duration")
        << u"video"_s << R"({"type": "video", "fileName": "v.mp4", "duration": 0, "thumbnail": ""})"_ba
        << R"({"type": "video", "fileSize": 0, "fileName": "v.mp4", "url": ""})"_ba;
    QTest::newRow("video: measured")
        << u"video"_s << R"({"type": "video", "fileSize": 2048, "fileName": "v.mp4", "duration": 12, "url": "v/v.mp4",
               "thumbnail": "v/t.jpg"})"_ba
        << R"({"type": "video", "fileSize": 2048, "fileName": "v.mp4", "duration": 12, "url": "v/v.mp4",
               "thumbnail": "v/t.jpg"})"_ba;
    QTest::newRow("audio: defaults") << u"audio"_s << R"({"type": "audio"})"_ba
                                     << R"({"type": "audio", "fileSize": 0, "fileName": "音频消息", "url": ""})"_ba;
    QTest::newRow("audio: voice note")
        << u"audio"_s
        << R"({"type": "audio", "path": "/cache/audio/1.m4a", "fileSize": 900, "fileName": "1772600767000.m4a",
               "duration": 3, "url": "a/1.m4a"})"_ba
        << R"({"type": "audio", "path": "/cache/audio/1.m4a", "fileSize": 900, "fileName": "1772600767000.m4a",
               "duration": 3, "url": "a/1.m4a"})"_ba;
    // A rewrite of music content loses title and artist. Code that needs them has to take them
    // from the record that was read, as defaultsNotWritten does.
    QTest::newRow("music: title and artist are read, not written")
        << u"music"_s << R"({"type": "music", "title": "晴天", "artist": "某人", "duration": 200})"_ba
        << R"({"type": "music", "fileSize": 0, "fileName": "音乐消息", "duration": 200, "url": ""})"_ba;
    QTest::newRow("file: local, mime type not written")
        << u"file"_s
        << R"({"type": "file", "path": "/cache/file/a.pdf", "fileSize": 5, "fileName": "a.pdf", "url": "f/a.pdf",
               "mimeType": "application/pdf"})"_ba
        << R"({"type": "file", "path": "/cache/file/a.pdf", "fileSize": 5, "fileName": "a.pdf", "url": "f/a.pdf"})"_ba;
    // With fromCloudDrive set, a path in the input is not written back. The row before has the
    // same path without the flag and keeps it.
    QTest::newRow("file: from the cloud drive, no local path")
        << u"file"_s << R"({"type": "file", "fileName": "a.pdf", "fileSize": 5, "url": "f/a.pdf", "cloudDriveId": "d1",
               "fromCloudDrive": true, "path": "/cache/file/a.pdf"})"_ba
        << R"({"type": "file", "fileName": "a.pdf", "fileSize": 5, "url": "f/a.pdf", "cloudDriveId": "d1",
               "fromCloudDrive": true})"_ba;

    // the rest
    QTest::newRow("location without name or address")
        << u"location"_s << R"({"type": "location", "lat": 39.9, "lng": 116.4, "name": "", "address": null})"_ba
        << R"({"type": "location", "lat": 39.9, "lng": 116.4})"_ba;
    // The longitude of 0 is written as a number, so zero is not treated as a missing coordinate.
    QTest::newRow("location with name and address")
        << u"location"_s << R"({"type": "location", "lat": -33.5, "lng": 0, "name": "港口", "address": "一路1号"})"_ba
        << R"({"type": "location", "lat": -33.5, "lng": 0, "name": "港口", "address": "一路1号"})"_ba;
    QTest::newRow("note: defaults")
        << u"note"_s << R"({"type": "note", "noteId": "n1"})"_ba
        << R"({"type": "note", "noteId": "n1", "title": "无标题", "preview": "", "mediaCount": 0})"_ba;
    QTest::newRow("chat record: defaults") << u"chatRecord"_s << R"({"type": "chatRecord"})"_ba
                                           << R"({"type": "chatRecord", "title": "聊天记录", "count": 0,
                                                  "messages": []})"_ba;
    // Two of the six entries are maps. No count is given, so it is taken from the entries that
    // were kept, which makes 2. Those two are completed on the way: the first gets an empty
    // nickname and the second an empty content.
    QTest::newRow("chat record: items that are no maps are skipped and not counted")
        << u"chatRecord"_s << R"({"type": "chatRecord", "messages": [
               {"userId": "u1", "createdAt": "2026-03-04T05:00:00Z", "content": {"type": "text", "text": "a"}},
               "junk", 3, null, [],
               {"userId": "u2", "nickname": "李四", "createdAt": "2026-03-04T04:00:00Z"}]})"_ba
        << R"({"type": "chatRecord", "title": "聊天记录", "count": 2, "messages": [
               {"userId": "u1", "nickname": "", "createdAt": "2026-03-04T05:00:00.000Z",
                "content": {"type": "text", "text": "a"}},
               {"userId": "u2", "nickname": "李四", "createdAt": "2026-03-04T04:00:00.000Z", "content": {}}]})"_ba;
    // A given count is not corrected against the list: 7 stays although there are no messages.
    QTest::newRow("chat record: a given title and count stay")
        << u"chatRecord"_s << R"({"type": "chatRecord", "title": "群聊的聊天记录", "count": 7, "messages": []})"_ba
        << R"({"type": "chatRecord", "title": "群聊的聊天记录", "count": 7, "messages": []})"_ba;
    QTest::newRow("system: defaults") << u"system"_s << R"({"type": "system"})"_ba
                                      << R"({"type": "system", "text": ""})"_ba;
    // The signal itself stays as the type, and keys the record does not hold, such as roomId, are
    // dropped. The video invite in the next row has no duration, and none is written for it.
    QTest::newRow("call record: hang-up with its length")
        << u"callRecord"_s << R"({"type": "callHangup", "duration": 65, "roomId": "r1"})"_ba
        << R"({"type": "callHangup", "callType": "voice", "duration": 65})"_ba;
    QTest::newRow("call record: video invite") << u"callRecord"_s << R"({"type": "callInvite", "callType": "video"})"_ba
                                               << R"({"type": "callInvite", "callType": "video"})"_ba;
    // A call without callType is read as audio, whereas a call record without one is read as
    // voice. The two records do not share this default.
    QTest::newRow("call: defaults") << u"call"_s << R"({"type": "call"})"_ba
                                    << R"({"type": "call", "callType": "audio", "callSubType": ""})"_ba;
    QTest::newRow("call: missed call") << u"call"_s
                                       << R"({"type": "call", "callType": "video", "callSubType": "callNoAnswer"})"_ba
                                       << R"({"type": "call", "callType": "video", "callSubType": "callNoAnswer"})"_ba;
}

void TestMessageContent::readWrite()
{
    QFETCH(QString, reader);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, written);

    // Has to outlive both rewrites below, because an unreadable time takes the current moment at
    // the time of reading.
    const ScopedClock clock(kContentNow);
    // The expected JSON is parsed and written in the same way as the result. QJsonObject keeps its
    // keys sorted, so neither key order nor spacing in the rows affects the comparison.
    const QJsonObject result = contentRewrite(reader)(jsonObject(content));
    QCOMPARE(jsonText(result), jsonText(jsonObject(written)));
    // What a writer wrote reads back as itself.
    QCOMPARE(jsonText(contentRewrite(reader)(result)), jsonText(result));
}

// Looks at the fields of the records directly. readWrite cannot check them, because toJson leaves
// them out either entirely or when they hold their default.
void TestMessageContent::defaultsNotWritten()
{
    const VideoContent video = VideoContent::read({});
    QCOMPARE(video.durationSeconds, 0);
    QCOMPARE(video.thumbnail, QString());
    QCOMPARE(video.path, std::nullopt);

    // The title is available after reading even though toJson drops it, and a missing artist is an
    // empty optional and not an empty text.
    const MusicContent music = MusicContent::read(jsonObject(R"({"title": "晴天"})"));
    QCOMPARE(music.title, u"晴天"_s);
    QCOMPARE(music.artist, std::nullopt);

    const FileContent file = FileContent::read(jsonObject(R"({"mimeType": "text/plain"})"));
    QCOMPARE(file.fromCloudDrive, false);
    QCOMPARE(file.mimeType, u"text/plain"_s);

    // A missing length is an empty optional here, while video content above uses 0. A call record
    // can therefore tell an unknown length from a length of zero.
    const CallRecordContent call = CallRecordContent::read(jsonObject(R"({"type": "callBusy"})"));
    QCOMPARE(call.callType, u"voice"_s);
    QCOMPARE(call.durationSeconds, std::nullopt);
}

void TestMessageContent::refuses_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");

    QTest::newRow("size as a text") << u"image"_s << R"({"type": "image", "fileSize": "10"})"_ba
                                    << u"\"fileSize\" must be a number, not a string"_s;
    // The error counts list entries from zero, so index 1 is the second mention, the number 3.
    QTest::newRow("mention not a text") << u"text"_s << R"({"text": "a", "atUserIds": ["u2", 3]})"_ba
                                        << u"\"atUserIds\"[1] must be a string, not a number"_s;
    QTest::newRow("coordinate as a text")
        << u"location"_s << R"({"lat": "39.9", "lng": 116.4})"_ba << u"\"lat\" must be a number, not a string"_s;
    // The typed reader refuses a list that is an object. ChatRecordItem::listFromContent gets the
    // same kind of input in chatRecordEntries_data and returns an empty list instead.
    QTest::newRow("record items not a list")
        << u"chatRecord"_s << R"({"messages": {"0": {}}})"_ba << u"\"messages\" must be a list, not an object"_s;
    QTest::newRow("card user not a map") << u"user"_s << R"({"type": "user", "user": "u2"})"_ba
                                         << u"\"user\" must be an object, not a string"_s;
    // An error inside the nested user names only the inner key, nickname, without the user key
    // around it.
    QTest::newRow("card user name not a text") << u"user"_s << R"({"user": {"objectId": "u2", "nickname": 5}})"_ba
                                               << u"\"nickname\" must be a string, not a number"_s;
}

void TestMessageContent::refuses()
{
    QFETCH(QString, reader);
    QFETCH(QByteArray, content);
    QFETCH(QString, error);

    // Created before the read, so that the log line written while reading fails is captured.
    const LogCapture log;
    try {
        contentRewrite(reader)(jsonObject(content));
        // Reaching this line means that nothing was thrown. QFAIL leaves the function, so the log
        // check after the try block runs only once an error has been caught.
        QFAIL("a malformed content was read");
    } catch (const ModelParseError &e) {
        QCOMPARE(e.message(), error);
    }
    // The rows go through five different readers, so the searched text is limited to what their
    // log lines have in common.
    QVERIFY(log.contains(u"Content.read error"_s));
}

void TestMessageContent::localKeysRemoved_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("stripped");

    QTest::newRow("image to a peer") << R"({"type": "image", "path": "/c/a.png", "bytes": "AA==", "url": "i/a.png"})"_ba
                                     << R"({"type": "image", "url": "i/a.png"})"_ba;
    // Only keys are removed. The word path as the value of text stays.
    QTest::newRow("nothing local") << R"({"type": "text", "text": "path"})"_ba
                                   << R"({"type": "text", "text": "path"})"_ba;
    // The strip goes into the content of each item and leaves the item itself alone, so a path
    // beside userId stays. Entries that are no maps stay as well, and so does the count of 4,
    // because this step removes keys but does not rebuild the record as ChatRecordContent does.
    QTest::newRow("chat record items") << R"({"type": "chatRecord", "path": "/c/x", "count": 4, "messages": [
               {"userId": "u1", "content": {"type": "image", "path": "/c/a.png", "bytes": "AA==", "url": "i/a"}},
               "junk",
               {"userId": "u2", "content": "not a map", "path": "/item/level/stays"},
               {"userId": "u3", "content": {"type": "text", "text": "hi"}}]})"_ba
                                       << R"({"type": "chatRecord", "count": 4, "messages": [
               {"userId": "u1", "content": {"type": "image", "url": "i/a"}},
               "junk",
               {"userId": "u2", "content": "not a map", "path": "/item/level/stays"},
               {"userId": "u3", "content": {"type": "text", "text": "hi"}}]})"_ba;
    // A record can hold further records, so the strip has to descend through each level. The file
    // path here sits two levels down.
    QTest::newRow("record inside a record")
        << R"({"type": "chatRecord", "messages": [{"content": {"type": "chatRecord", "messages": [
               {"content": {"type": "file", "path": "/c/a.pdf", "url": "f/a.pdf"}}]}}]})"_ba
        << R"({"type": "chatRecord", "messages": [{"content": {"type": "chatRecord", "messages": [
               {"content": {"type": "file", "url": "f/a.pdf"}}]}}]})"_ba;
    // The outer content has no type, yet its quote is still searched, so the strip must not depend
    // on an explicit text type.
    QTest::newRow("quote of an image, text without type")
        << R"({"text": "a", "quote": {"objectId": "m0", "content": {"type": "video", "path": "/c/v.mp4"}}})"_ba
        << R"({"text": "a", "quote": {"objectId": "m0", "content": {"type": "video"}}})"_ba;
}

void TestMessageContent::localKeysRemoved()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, stripped);

    const QJsonObject local = jsonObject(content);
    // The expected text is parsed first, so both sides are compared in the same form. The input is
    // compared with a fresh parse afterwards, which would show a change made to the caller's
    // object.
    QCOMPARE(jsonText(MessageContent::prepareServerContent(local)), jsonText(jsonObject(stripped)));
    // The local copy keeps its keys.
    QCOMPARE(jsonText(local), jsonText(jsonObject(content)));
}

// The counterpart for the receiving side: prepareServerContent strips content on its way out, and
// MessageModel::fromJson does the same on the way in.
void TestMessageContent::serverMessageLosesLocalKeys_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("read");

    QTest::newRow("top level") << R"({"type": "file", "path": "/home/u/.ssh/id_rsa", "bytes": "AA==", "url": "f/a"})"_ba
                               << R"({"type": "file", "url": "f/a"})"_ba;
    QTest::newRow("chat record item")
        << R"({"type": "chatRecord", "messages": [{"userId": "u2", "content": {"type": "image", "path": "/etc/passwd"}}]})"_ba
        << R"({"type": "chatRecord", "messages": [{"userId": "u2", "content": {"type": "image"}}]})"_ba;
}

void TestMessageContent::serverMessageLosesLocalKeys()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, read);

    // The content column is pasted in without quotes, so each row has to be a complete JSON object
    // for the whole text to parse.
    const QByteArray server = R"({"objectId": "m1", "createdAt": "2026-03-04T05:06:07Z", "userId": "u2",
                                  "content": )" +
                              content + "}";
    // Only fromJson strips. copyWith and toJson further down leave the content as it is, which
    // lets a message sent from this device keep its local file. Code that stores a copy for itself
    // must therefore not pass it through fromJson again, or the path is gone.
    const MessageModel message = MessageModel::fromJson(jsonObject(server));
    QCOMPARE(jsonText(message.content), jsonText(jsonObject(read)));

    // This client's own copy keeps them through copyWith and toJson.
    const MessageModel local = message.copyWith({.content = jsonObject(content)});
    QCOMPARE(jsonText(local.toJson().value(u"content"_s).toObject()), jsonText(jsonObject(content)));
}

// The signed-in user is the hardest case for a contact card, because that model also holds session
// tokens and keys. Each text credential below, including those inside device, has the word secret
// in its value, so one search over the written card finds it under whatever key it might appear.
void TestMessageContent::contactCardHoldsNoCredentials()
{
    const UserModel signedIn = UserModel::fromJson(jsonObject(R"({
        "objectId": "u1", "nickname": "张三", "avatar": "av/u1.png", "gender": 1, "signature": "你好",
        "phone": "13800000000", "email": "z@example.org", "region": "北京", "online": true,
        "token": "session-secret", "createdAt": "2025-01-02T03:04:05Z", "updatedAt": "2026-01-02T03:04:05Z",
        "settings": {"language": "zh_CN"},
        "device": {"objectId": "d1", "userId": "u1", "name": "desk", "key": "device-key-secret",
                   "token": "device-token-secret"},
        "newKeys": true, "aesKey": "aes-secret", "hmacKey": "hmac-secret", "keyVersion": "v-secret",
        "masterKey": "master-secret"})"));

    // The record itself still holds the full user. The credentials are left out only when toJson
    // writes the card.
    const QJsonObject card = UserCardContent{.user = signedIn}.toJson();
    QCOMPARE(card.value(u"type"_s).toString(), u"user"_s);
    const QJsonObject user = card.value(u"user"_s).toObject();
    // The keys of a QJsonObject come back sorted, so this list has to be in alphabetical order. It
    // also catches what the search for secret cannot, such as newKeys, whose value is a plain
    // boolean. A field newly written to the card makes this check fail until it is added here on
    // purpose.
    QCOMPARE(user.keys(), (QStringList{u"avatar"_s, u"createdAt"_s, u"device"_s, u"email"_s, u"gender"_s, u"nickname"_s,
                                       u"objectId"_s, u"online"_s, u"phone"_s, u"region"_s, u"settings"_s,
                                       u"signature"_s, u"updatedAt"_s}));
    // The card is passed as the failure message, so a leaked value can be found in the test
    // output.
    QVERIFY2(!jsonText(card).contains("secret"), jsonText(card).constData());
    QCOMPARE(user.value(u"device"_s).toObject().value(u"name"_s).toString(), u"desk"_s);

    // Reading the card back has to give the visible details unchanged while the token is absent,
    // so a user taken from a card is not a full substitute for the signed-in one.
    const UserModel read = UserCardContent::read(card).user;
    QCOMPARE(read.objectId, u"u1"_s);
    QCOMPARE(read.nickname, u"张三"_s);
    QCOMPARE(read.phone, u"13800000000"_s);
    QCOMPARE(read.settings, signedIn.settings);
    QCOMPARE(read.token, std::nullopt);
}

void TestMessageContent::contactCardReader_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("user");

    QTest::newRow("missing keys read as empty")
        << R"({"type": "user", "user": {"objectId": "u2", "nickname": "李四"}})"_ba
        << R"({"objectId": "u2", "nickname": "李四", "avatar": ""})"_ba;
    // A card without a user does not fail. It gives a user with empty texts, so code that opens a
    // card has to expect an empty objectId.
    QTest::newRow("no user: the placeholder") << R"({"type": "user"})"_ba
                                              << R"({"objectId": "", "nickname": "", "avatar": ""})"_ba;
    // The reader filters as well as the writer, so a card written elsewhere cannot bring a token
    // or key into the model. The device stays but loses its token.
    QTest::newRow("credentials a card should not hold are ignored")
        << R"({"type": "user", "user": {"objectId": "u2", "nickname": "李四", "avatar": "a", "token": "t",
               "aesKey": "k", "keyVersion": "1", "device": {"objectId": "d", "userId": "u2", "token": "t"}}})"_ba
        << R"({"objectId": "u2", "nickname": "李四", "avatar": "a", "device": {"objectId": "d", "userId": "u2"}})"_ba;
}

void TestMessageContent::contactCardReader()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, user);

    // The expected user is built by UserModel::fromJson, so the whole model is compared and not
    // just the keys named in the row.
    QCOMPARE(UserCardContent::read(jsonObject(content)).user, UserModel::fromJson(jsonObject(user)));
}

// Builds a record from messages as the chat store holds them and reads it back. The three messages
// cover a nickname, a missing one and an empty one; the last two both become an empty text.
void TestMessageContent::chatRecordFromMessages()
{
    // The chat store's order, newest first.
    const QList<MessageModel> messages{
        contentMessage(u"m3"_s, u"李四"_s,
                       R"({"type": "image", "path": "/c/a.png", "bytes": "AA==", "url": "i/a.png", "fileSize": 3})"),
        contentMessage(u"m2"_s, std::nullopt, R"({"type": "text", "text": "在吗"})"),
        contentMessage(u"m1"_s, u""_s, R"({"type": "file", "fileName": "a.pdf", "path": "/c/a.pdf"})"),
    };

    // The order of the messages is kept and the count is their number. The contents are taken over
    // without path and bytes but are not completed with defaults: the file entry gets no fileSize
    // or url, which FileContent would have written.
    const QJsonObject record = ChatRecordContent::fromMessages(u"张三和李四的聊天记录"_s, messages).toJson();
    QCOMPARE(jsonText(record), jsonText(jsonObject(R"({"type": "chatRecord", "title": "张三和李四的聊天记录",
        "count": 3, "messages": [
        {"userId": "u-m3", "nickname": "李四", "createdAt": "2026-03-04T05:06:07.123456Z",
         "content": {"type": "image", "url": "i/a.png", "fileSize": 3}},
        {"userId": "u-m2", "nickname": "", "createdAt": "2026-03-04T05:06:07.123456Z",
         "content": {"type": "text", "text": "在吗"}},
        {"userId": "u-m1", "nickname": "", "createdAt": "2026-03-04T05:06:07.123456Z",
         "content": {"type": "file", "fileName": "a.pdf"}}]})")));
    // The forwarded messages themselves keep their local files.
    QVERIFY(messages[0].content.contains(u"path"_s));

    // After writing and reading, the time of the first entry still equals that of its message down
    // to the microsecond.
    const ChatRecordContent read = ChatRecordContent::read(record);
    QCOMPARE(read.messages.size(), 3);
    QCOMPARE(read.messages[0].createdAt, messages[0].createdAt);
}

// Covers the lenient way into a record, where damaged input gives fewer or emptier entries and no
// error. It suits showing a record that ChatRecordContent::read would refuse.
void TestMessageContent::chatRecordEntries_data()
{
    QTest::addColumn<QByteArray>("content");
    // Per entry: "<userId>|<nickname>|<createdAt or none>|<content>".
    QTest::addColumn<QStringList>("entries");

    // An object in place of the list gives no entries, although the object itself looks like a
    // single message.
    QTest::newRow("no list") << R"({"messages": {"userId": "u1"}})"_ba << QStringList();
    QTest::newRow("no messages") << R"({"title": "x"})"_ba << QStringList();
    QTest::newRow("entries that are no maps are skipped")
        << R"({"messages": [1, "a", null, {"userId": "u1", "nickname": "张三",
              "createdAt": "2026-03-04T05:00:00Z", "content": {"type": "text", "text": "a"}}]})"_ba
        << QStringList{u"u1|张三|2026-03-04T05:00:00.000Z|{\"text\":\"a\",\"type\":\"text\"}"_s};
    // User id, nickname and time are all empty here, so only the three separators stand before the
    // content.
    QTest::newRow("absent texts are empty, an absent time none")
        << R"({"messages": [{"content": {"type": "text"}}]})"_ba << QStringList{u"|||{\"type\":\"text\"}"_s};
    // The numeric user id is turned into the text 7. The unreadable time stays empty and does not
    // become the current moment, unlike the time of a quote, so no clock has to be pinned here.
    QTest::newRow("an unreadable time is none, a content that is no map empty")
        << R"({"messages": [{"userId": 7, "createdAt": "yesterday", "content": "hi"}]})"_ba
        << QStringList{u"7|||{}"_s};
}

void TestMessageContent::chatRecordEntries()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, entries);
    QStringList read;
    // The four fields are joined into one text per entry, so a single list comparison covers
    // order, number and values. An absent time adds an empty text between its separators.
    for (const ChatRecordItem &item : ChatRecordItem::listFromContent(QJsonDocument::fromJson(content).object()))
        read.append(item.userId + u'|' + item.nickname + u'|' + (item.createdAt ? item.createdAt->toString() : QString()) +
                    u'|' + QString::fromUtf8(QJsonDocument(item.content).toJson(QJsonDocument::Compact)));
    QCOMPARE(read, entries);
}

void TestMessageContent::locationPoint_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("valid");

    QTest::newRow("a point") << R"({"lat": 39.9, "lng": 116.4})"_ba << true;
    // Zero is a real coordinate on both axes. This row and the two with a missing or null value
    // make sure that absence is not stored as 0.
    QTest::newRow("zero is a point") << R"({"lat": 0, "lng": 0})"_ba << true;
    // The limits themselves are valid: latitude runs from -90 to 90 and longitude from -180 to
    // 180, so 90.5 and -180.01 below are just outside.
    QTest::newRow("the edges") << R"({"lat": -90, "lng": 180})"_ba << true;
    QTest::newRow("no longitude") << R"({"lat": 39.9})"_ba << false;
    QTest::newRow("null latitude") << R"({"lat": null, "lng": 116.4})"_ba << false;
    QTest::newRow("latitude past the pole") << R"({"lat": 90.5, "lng": 116.4})"_ba << false;
    QTest::newRow("longitude past the date line") << R"({"lat": 0, "lng": -180.01})"_ba << false;
}

void TestMessageContent::locationPoint()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, valid);

    // Reading does not throw for a missing, null or out-of-range coordinate, so callers have to
    // ask hasValidPoint before using the point. Only a value of the wrong type is refused by the
    // reader.
    QCOMPARE(LocationContent::read(jsonObject(content)).hasValidPoint(), valid);
}

void TestMessageContent::forwardedCopy_data()
{
    QTest::addColumn<QString>("toUserId");
    QTest::addColumn<QByteArray>("copy");

    QTest::newRow("to a contact") << u"u2"_s << R"({"type": "text", "text": "hi", "toUserId": "u2"})"_ba;
    // An empty id stands for a group, and then the key is left out altogether instead of being
    // written empty.
    QTest::newRow("to a group") << QString() << R"({"type": "text", "text": "hi"})"_ba;
}

void TestMessageContent::forwardedCopy()
{
    QFETCH(QString, toUserId);
    QFETCH(QByteArray, copy);

    const QJsonObject source = jsonObject(R"({"type": "text", "text": "hi"})");
    QCOMPARE(jsonText(MessageContent::forwardedCopy(source, toUserId)), jsonText(jsonObject(copy)));
    // The source must stay free of the recipient, since the same content can be forwarded to
    // several chats in turn.
    QVERIFY(!source.contains(u"toUserId"_s));
}

void TestMessageContent::contentKeyIgnoresInsertionOrder()
{
    // Both objects hold the same data, with the keys inserted in opposite order at the top level
    // and inside the quote.
    QJsonObject quoteFirst;
    quoteFirst.insert(u"type"_s, u"text"_s);
    quoteFirst.insert(u"text"_s, u"hi"_s);
    quoteFirst.insert(u"quote"_s, QJsonObject{{u"userId"_s, u"u2"_s}, {u"objectId"_s, u"m0"_s}});
    QJsonObject quoteLast;
    quoteLast.insert(u"quote"_s, QJsonObject{{u"objectId"_s, u"m0"_s}, {u"userId"_s, u"u2"_s}});
    quoteLast.insert(u"text"_s, u"hi"_s);
    quoteLast.insert(u"type"_s, u"text"_s);

    // The key is compact JSON with the names sorted at both levels, whatever the order of
    // insertion: objectId comes before userId, and quote before text and type.
    QCOMPARE(MessageContent::contentKey(quoteFirst),
             R"({"quote":{"objectId":"m0","userId":"u2"},"text":"hi","type":"text"})"_ba);
    QVERIFY(MessageContent::sameContent(quoteFirst, quoteLast));

    // A single trailing blank makes the content different, so texts are compared exactly and not
    // trimmed.
    QJsonObject otherText = quoteLast;
    otherText.insert(u"text"_s, u"hi "_s);
    QVERIFY(!MessageContent::sameContent(quoteFirst, otherText));
    // The added toUserId is part of the comparison, so a copy forwarded to a contact does not
    // count as the same content as its source.
    QVERIFY(!MessageContent::sameContent(quoteFirst, MessageContent::forwardedCopy(quoteFirst, u"u3"_s)));
}

BREVANT_TEST_GUILESS_MAIN(TestMessageContent)
#include "tst_message_content.moc"

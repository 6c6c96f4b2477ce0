/*
 * Runs MessageContentDispatch over table rows and compares what it returns for a message's JSON
 * content. Qt Test calls each method ending in _data once and then runs its namesake for each row
 * it added. The two tests that call viewInputs share one started session and use its API object to
 * build file addresses. The gallery, place, note and coordinate tests work on plain values and
 * leave the session alone, so rows can be added there without any server state.
 */
#include "core/models/message_model.h"
#include "features/chat/widgets/message_content_dispatch.h"
#include "geo/location_picker/picked_location.h"
#include "session_fixture.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace Qt::StringLiterals;

namespace {
// The sender is the same in each row because ownership reaches viewInputs as a separate isOwn
// argument, so rows about the user's own messages carry this user ID too. Fields not set here keep
// the model's defaults; recallNotices adds the recall fields afterwards.
MessageModel dispatchMessage(const QString &id, const QJsonObject &content)
{
    MessageModel message;
    message.objectId = id;
    message.userId = u"u-han"_s;
    message.content = content;
    return message;
}

// Stands for the server's file address in the rows ("BASE/video/v.mp4").
constexpr auto kDispatchBase = "BASE/";
} // namespace

// What a bubble hands each content view: the kind, each key's default, the
// keys another user's message may not use, the recall notices, the gallery a
// tap opens, and when a place or a note opens at all.
class TestMessageContentDispatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void kindsAndInputs_data();
    void kindsAndInputs();
    void recallNotices_data();
    void recallNotices();
    void galleryOfAList_data();
    void galleryOfAList();
    void pointsAndNotes_data();
    void pointsAndNotes();
    void validPoints_data();
    void validPoints();

private:
    // Null until initTestCase has run. kindsAndInputs and recallNotices dereference it unchecked,
    // so they depend on that start.
    std::unique_ptr<SessionFixture> m_session;
};

// Runs once before the first test. If the session does not start, the failed QVERIFY makes Qt Test
// skip the test functions, so none of them meets a half-started session.
void TestMessageContentDispatch::initTestCase()
{
    m_session = std::make_unique<SessionFixture>();
    QVERIFY(m_session->start());
}

void TestMessageContentDispatch::cleanupTestCase()
{
    m_session.reset();
}

// An expected map lists just the keys its row is about, and kindsAndInputs ignores further keys in
// the result. A new key in viewInputs therefore breaks no row until a row names it.
void TestMessageContentDispatch::kindsAndInputs_data()
{
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<bool>("isOwn");
    QTest::addColumn<QVariantMap>("expected");

    // An invalid QVariant, expected where a key must be present without a value. It keeps an
    // unknown size or length apart from a real 0.
    const QVariant none;
    // The two-character text is far below the limit: the row checks the limit handed to the view,
    // not a cut. An unknown kind gets 200 instead of 300.
    QTest::newRow("no type: a text, cut at 300")
        << QJsonObject{{u"text"_s, u"你好"_s}} << false
        << QVariantMap{{u"kind"_s, u"text"_s}, {u"text"_s, u"你好"_s}, {u"maxLength"_s, 300}};
    QTest::newRow("empty type: a text; no text is empty")
        << QJsonObject{{u"type"_s, u""_s}} << false << QVariantMap{{u"kind"_s, u"text"_s}, {u"text"_s, QString()}};
    // The kind becomes "call" while signalType keeps the stored type. With no duration, the line
    // says that the call ended and gives no length.
    QTest::newRow("callHangup without callType: a voice call record")
        << QJsonObject{{u"type"_s, u"callHangup"_s}} << true
        << QVariantMap{{u"kind"_s, u"call"_s},
                       {u"callType"_s, u"voice"_s},
                       {u"signalType"_s, u"callHangup"_s},
                       {u"duration"_s, none},
                       {u"line"_s, u"[通话] 语音通话结束"_s}};
    // 65 seconds are 1 * 60 + 5, shown as 1:05, with the seconds padded to two digits.
    QTest::newRow("a video call with its length")
        << QJsonObject{{u"type"_s, u"callHangup"_s}, {u"callType"_s, u"video"_s}, {u"duration"_s, 65}} << false
        << QVariantMap{{u"kind"_s, u"call"_s}, {u"duration"_s, 65}, {u"line"_s, u"[通话] 视频通话 1:05"_s}};
    // Shares the "call" prefix with callHangup, so matching on the prefix alone would fail this
    // row.
    QTest::newRow("callHeartbeat is no call record: unknown")
        << QJsonObject{{u"type"_s, u"callHeartbeat"_s}} << false
        << QVariantMap{{u"kind"_s, u"unknown"_s}, {u"text"_s, u"[未知消息类型]"_s}, {u"maxLength"_s, 200}};
    // The number 7 must not be treated like an absent type, which falls back to text. The
    // content's own text stays out of the result and the fixed notice takes its place.
    QTest::newRow("a type that is no text: unknown")
        << QJsonObject{{u"type"_s, 7}, {u"text"_s, u"不显示"_s}} << false
        << QVariantMap{{u"kind"_s, u"unknown"_s}, {u"text"_s, u"[未知消息类型]"_s}};
    // A path stored by another user names a file on their machine, so it comes out empty. The url
    // stays relative as stored, while menuPath is the server's base plus that url.
    QTest::newRow("another user's picture never uses its path")
        << QJsonObject{{u"type"_s, u"image"_s}, {u"path"_s, u"/home/han/a.png"_s}, {u"url"_s, u"image/a.png"_s}}
        << false
        << QVariantMap{{u"kind"_s, u"image"_s},     {u"path"_s, QString()}, {u"url"_s, u"image/a.png"_s},
                       {u"thumbnail"_s, QString()}, {u"bytes"_s, none},     {u"menuPath"_s, u"BASE/image/a.png"_s}};
    QTest::newRow("the user's own picture uses its path")
        << QJsonObject{{u"type"_s, u"image"_s}, {u"path"_s, u"/home/me/a.png"_s}, {u"url"_s, u"image/a.png"_s}} << true
        << QVariantMap{{u"path"_s, u"/home/me/a.png"_s}, {u"menuPath"_s, u"/home/me/a.png"_s}};
    // Unlike a picture, a video hands on the stored path even when the message is another user's;
    // the ownership rule shows in menuPath, which takes the full URL. The messageId is the "m-1"
    // that kindsAndInputs passes in.
    QTest::newRow("a video's absent keys are its defaults; another user's menu takes the full URL")
        << QJsonObject{{u"type"_s, u"video"_s}, {u"url"_s, u"video/v.mp4"_s}, {u"path"_s, u"/home/han/v.mp4"_s}}
        << false
        << QVariantMap{{u"kind"_s, u"video"_s},    {u"thumbnail"_s, QString()},           {u"duration"_s, 0},
                       {u"fileSize"_s, none},      {u"path"_s, u"/home/han/v.mp4"_s},     {u"isUploading"_s, false},
                       {u"messageId"_s, u"m-1"_s}, {u"menuPath"_s, u"BASE/video/v.mp4"_s}};
    // The text "12" is not converted to 12 and 1.5 is not cut to 1. The two keys then fall back
    // differently: duration to 0, fileSize to no value.
    QTest::newRow("a length that is no whole number is 0")
        << QJsonObject{{u"type"_s, u"video"_s}, {u"duration"_s, u"12"_s}, {u"fileSize"_s, 1.5}} << false
        << QVariantMap{{u"duration"_s, 0}, {u"fileSize"_s, none}};
    QTest::newRow("a file without path or url is unavailable")
        << QJsonObject{{u"type"_s, u"file"_s}, {u"fileName"_s, u"a.pdf"_s}} << true
        << QVariantMap{{u"kind"_s, u"file"_s},      {u"path"_s, QString()}, {u"unavailable"_s, true},
                       {u"fileName"_s, u"a.pdf"_s}, {u"fileSize"_s, none},  {u"fromCloudDrive"_s, false}};
    // An empty path counts as absent. The url takes its place as stored, without the server's base
    // that menuPath gets for pictures and videos.
    QTest::newRow("a file with an empty path is found by its url")
        << QJsonObject{{u"type"_s, u"file"_s}, {u"path"_s, u""_s}, {u"url"_s, u"file/a.pdf"_s}, {u"fileSize"_s, 9}}
        << false << QVariantMap{{u"path"_s, u"file/a.pdf"_s}, {u"unavailable"_s, false}, {u"fileSize"_s, 9}};
    QTest::newRow("a voice message's defaults") << QJsonObject{{u"type"_s, u"audio"_s}} << false
                                                << QVariantMap{{u"kind"_s, u"audio"_s},
                                                               {u"path"_s, QString()},
                                                               {u"url"_s, QString()},
                                                               {u"duration"_s, 0},
                                                               {u"fileName"_s, u"音频消息"_s}};
    QTest::newRow("a music message's defaults")
        << QJsonObject{{u"type"_s, u"music"_s}} << false
        << QVariantMap{{u"kind"_s, u"music"_s}, {u"fileName"_s, u"音乐消息"_s}, {u"duration"_s, 0},
                       {u"fileSize"_s, none},   {u"path"_s, QString()},         {u"url"_s, QString()}};
    // A missing longitude does not change the kind. Whether such a place can be opened is decided
    // by opensLocation, which pointsAndNotes covers.
    QTest::newRow("a place without name or address")
        << QJsonObject{{u"type"_s, u"location"_s}, {u"lat"_s, 39.9}} << false
        << QVariantMap{{u"kind"_s, u"location"_s}, {u"name"_s, QString()}, {u"address"_s, QString()}};
    QTest::newRow("a notice without text") << QJsonObject{{u"type"_s, u"system"_s}} << false
                                           << QVariantMap{{u"kind"_s, u"system"_s}, {u"text"_s, QString()}};
}

void TestMessageContentDispatch::kindsAndInputs()
{
    QFETCH(QJsonObject, content);
    QFETCH(bool, isOwn);
    QFETCH(QVariantMap, expected);
    // The server's address is known only at run time. Resolving the one-letter key "x" and
    // dropping that letter leaves the base: from "BASE/x" comes "BASE/".
    const QString base = m_session->api.parseFileURL(u"x"_s).chopped(1);

    const QVariantMap inputs =
        MessageContentDispatch::viewInputs(dispatchMessage(u"m-1"_s, content), {.isOwn = isOwn}, m_session->api);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // value() returns an invalid QVariant for a missing key, which would equal a row's
        // expected "none". Checking for the key first keeps an absent key from passing as an empty
        // one.
        QVERIFY2(inputs.contains(it.key()), qPrintable(it.key()));
        QVariant value = it.value();
        // Restricted to strings because toString() would turn 300 into "300" and the invalid value
        // into an empty string, losing the type that the comparison should see.
        if (value.metaType() == QMetaType::fromType<QString>())
            value = value.toString().replace(QLatin1StringView(kDispatchBase), base);
        QCOMPARE(inputs.value(it.key()), value);
    }
}

// The QString() entries are null, not merely empty, and recallNotices tests for null: such a row
// leaves originalContent unset on the message.
void TestMessageContentDispatch::recallNotices_data()
{
    QTest::addColumn<bool>("isOwn");
    QTest::addColumn<bool>("showNickname");
    QTest::addColumn<QString>("senderNickname");
    QTest::addColumn<QString>("originalContent");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("reEdit");

    QTest::newRow("own text: re-edit") << true << true << QString() << u"原文"_s << u"你撤回了一条消息"_s << true;
    QTest::newRow("own, empty original: no re-edit")
        << true << true << QString() << QString() << u"你撤回了一条消息"_s << false;
    QTest::newRow("a member, names shown")
        << false << true << u"韩梅梅"_s << u"原文"_s << u"韩梅梅撤回了一条消息"_s << false;
    QTest::newRow("a member without a known name")
        << false << true << QString() << QString() << u"对方撤回了一条消息"_s << false;
    // The known name must not leak into the notice when names are hidden, so the text matches the
    // row without a name.
    QTest::newRow("names hidden, though the name is known")
        << false << false << u"韩梅梅"_s << u"原文"_s << u"对方撤回了一条消息"_s << false;
}

void TestMessageContentDispatch::recallNotices()
{
    QFETCH(bool, isOwn);
    QFETCH(bool, showNickname);
    QFETCH(QString, senderNickname);
    QFETCH(QString, originalContent);
    QFETCH(QString, text);
    QFETCH(bool, reEdit);
    MessageModel message =
        dispatchMessage(u"m-1"_s, QJsonObject{{u"type"_s, u"system"_s}, {u"text"_s, u"撤回了一条消息"_s}});
    // The expected notices differ from the stored text, so they must be composed from the flags
    // and names. The alias set below is present in the two rows with a sender nickname and appears
    // in neither notice: the member list's name wins in one, and names are hidden in the other.
    message.isRevoked = true;
    // The message's own nickname stands in only where the member list has none.
    message.nickname = senderNickname.isEmpty() && showNickname ? std::nullopt : std::optional(u"别名"_s);
    if (!originalContent.isNull()) message.originalContent = originalContent;

    const QVariantMap inputs = MessageContentDispatch::viewInputs(
        message, {.isOwn = isOwn, .showNickname = showNickname, .senderNickname = senderNickname}, m_session->api);
    QCOMPARE(inputs.value(u"text"_s).toString(), text);
    // The key's presence is what offers re-editing, so rows without it require the key to be
    // absent, not present with an empty text.
    QCOMPARE(inputs.contains(u"recalledText"_s), reEdit);
    if (reEdit) QCOMPARE(inputs.value(u"recalledText"_s).toString(), originalContent);
}

// In the first row m0, m2 and m4 are a picture, music and a video. Reversing them gives m4, m2,
// m0, and the tapped m2 stands at index 1.
void TestMessageContentDispatch::galleryOfAList_data()
{
    QTest::addColumn<QStringList>("newestFirstTypes");
    QTest::addColumn<int>("tapped");
    QTest::addColumn<QStringList>("shownIds");
    QTest::addColumn<int>("initialIndex");

    // Ids are "m<position>"; the list is newest first, as the store keeps it.
    QTest::newRow("oldest first, only pictures, videos and music")
        << QStringList{u"image"_s, u"text"_s, u"music"_s, u"file"_s, u"video"_s} << 2
        << QStringList{u"m4"_s, u"m2"_s, u"m0"_s} << 1;
    // Position 7 gives the ID "m7", which the list of two does not hold. The gallery still opens,
    // at its first and oldest entry.
    QTest::newRow("a message outside the list opens at 0")
        << QStringList{u"image"_s, u"video"_s} << 7 << QStringList{u"m1"_s, u"m0"_s} << 0;
    // A voice message is not shown in the gallery although music is. The -1 is a filler:
    // galleryOfAList returns before comparing an index when there is no gallery.
    QTest::newRow("nothing to show: no gallery") << QStringList{u"text"_s, u"audio"_s} << 0 << QStringList() << -1;
}

void TestMessageContentDispatch::galleryOfAList()
{
    QFETCH(QStringList, newestFirstTypes);
    QFETCH(int, tapped);
    QFETCH(QStringList, shownIds);
    QFETCH(int, initialIndex);
    QList<MessageModel> source;
    for (int i = 0; i < newestFirstTypes.size(); ++i)
        source.append(dispatchMessage(u"m%1"_s.arg(i), QJsonObject{{u"type"_s, newestFirstTypes.at(i)}}));

    const auto gallery = MessageContentDispatch::galleryFor(source, u"m%1"_s.arg(tapped));
    // An empty result has to be nullopt, not a gallery with an empty list. The return below also
    // keeps the optional from being dereferenced when it holds nothing.
    QCOMPARE(gallery.has_value(), !shownIds.isEmpty());
    if (!gallery) return;
    QStringList ids;
    for (const MessageModel &message : gallery->messages)
        ids.append(message.objectId);
    QCOMPARE(ids, shownIds);
    QCOMPARE(gallery->initialIndex, initialIndex);
}

void TestMessageContentDispatch::pointsAndNotes_data()
{
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<bool>("opensPlace");
    QTest::addColumn<QString>("noteId");

    // An undefined argument leaves its key out of the object, which lets one helper build both
    // complete and incomplete places.
    const auto place = [](const QJsonValue &lat, const QJsonValue &lng) {
        QJsonObject content{{u"type"_s, u"location"_s}};
        if (!lat.isUndefined()) content.insert(u"lat"_s, lat);
        if (!lng.isUndefined()) content.insert(u"lng"_s, lng);
        return content;
    };
    QTest::newRow("the bounds are valid") << place(90, -180) << true << QString();
    QTest::newRow("the other bounds") << place(-90, 180) << true << QString();
    // Close enough to 90 that rounding or cutting to whole degrees before the check would wrongly
    // accept it.
    QTest::newRow("a latitude past the pole") << place(90.000001, 0) << false << QString();
    QTest::newRow("a longitude past the date line") << place(0, -180.5) << false << QString();
    // Reading a missing number with a default of 0 would give a valid latitude on the equator, so
    // the key's absence has to be noticed before the range is checked. The text latitude in the
    // next row needs the same care.
    QTest::newRow("no latitude") << place(QJsonValue::Undefined, 116.4) << false << QString();
    QTest::newRow("a latitude as text") << place(u"39.9"_s, 116.4) << false << QString();
    QTest::newRow("a note id") << QJsonObject{{u"noteId"_s, u"n-1"_s}} << false << u"n-1"_s;
    QTest::newRow("an empty note id") << QJsonObject{{u"noteId"_s, u""_s}} << false << QString();
    QTest::newRow("a note id that is no text") << QJsonObject{{u"noteId"_s, 12}} << false << QString();
}

void TestMessageContentDispatch::pointsAndNotes()
{
    QFETCH(QJsonObject, content);
    QFETCH(bool, opensPlace);
    QFETCH(QString, noteId);
    QCOMPARE(MessageContentDispatch::opensLocation(content), opensPlace);
    // value_or folds a missing ID into an empty string, so the rows compare the text alone.
    QCOMPARE(MessageContentDispatch::noteIdOf(content).value_or(QString()), noteId);
}

void TestMessageContentDispatch::validPoints_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<bool>("valid");
    // Each ordered comparison with NaN is false, so a check written as "below -90 or above 90"
    // would let it through. The range has to be tested in a form that NaN fails.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    QTest::newRow("the corners are inside") << -90.0 << 180.0 << true;
    QTest::newRow("just past the pole") << 90.000001 << 0.0 << false;
    QTest::newRow("just past the date line") << 0.0 << -180.000001 << false;
    QTest::newRow("not a number") << nan << 0.0 << false;
    QTest::newRow("infinite") << 0.0 << infinity << false;
}

void TestMessageContentDispatch::validPoints()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(bool, valid);
    // The extra parentheses are needed: without them the preprocessor would split the braced
    // initializer at its comma and pass QCOMPARE too many arguments.
    QCOMPARE((GeoPoint{.latitude = latitude, .longitude = longitude}.isValid()), valid);
}

BREVANT_TEST_MAIN(TestMessageContentDispatch)
#include "tst_message_content_dispatch.moc"

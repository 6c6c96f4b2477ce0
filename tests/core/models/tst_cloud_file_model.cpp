/*
 * Checks how a cloud drive entry is read from the server's JSON, written by the model, copied and
 * filtered. Raw JSON goes through CloudFileModel::fromMap, and the result is checked on its fields
 * or through toMap. Where a date's fallback to the current time matters to the result, a
 * ScopedClock pins the moment and the local zone before the model is read. Tables of rows feed the
 * reading tests: missing or null values give defaults, while values of the wrong kind must throw
 * ModelParseError. Later tests send a model's own map back through the reader to show which fields
 * survive.
 */
#include "core/api/ordered_json_object.h"
#include "core/models/cloud_file_model.h"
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
// The pinned clock: 2026-03-04 12:00 UTC, in a local zone eight hours ahead.
const QDateTime kCloudNow(QDate(2026, 3, 4), QTime(12, 0), QTimeZone::utc());
// A zone away from UTC makes the two readings of a text differ: the pinned 12:00 UTC is 20:00 on
// this wall clock. With UTC as the local zone, a mix-up of local and UTC times would pass unseen.
const QTimeZone kCloudLocalZone("Asia/Shanghai");

// The keys of `expected` as the model's own map holds them.
QJsonObject pick(const QJsonObject &map, const QJsonObject &expected)
{
    QJsonObject picked;
    // Walks the expected keys, so a row may name just the fields it cares about. Inserting an
    // Undefined value into a QJsonObject leaves the key out, so a key the model failed to write
    // stays missing here and the comparison fails, where a null would wrongly match an expected
    // null.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        picked.insert(it.key(), map.contains(it.key()) ? map.value(it.key()) : QJsonValue(QJsonValue::Undefined));
    return picked;
}

// Builds an image with a share link from the server's own key names, such as fileType, sharedUrl
// and sharedToken, which differ from the names toMap writes. Both dates are given, so nothing in
// it depends on the clock.
CloudFileModel sharedImage()
{
    // One raw string per line: moc reads a raw string that spans lines as no class at all.
    return CloudFileModel::fromMap(
        jsonObject(R"({"objectId": "f1", "name": "a.png", "fileType": "image", "url": "cloud/a.png", )"
                   R"("thumbnail": "cloud/a_t.png", "fileSize": 2048, "createdAt": "2024-05-01T08:00:00Z", )"
                   R"("updatedAt": "2024-05-02T08:00:00Z", "userId": "u1", "isStarred": true, )"
                   R"("sharedUrl": "https://s.test/x", "sharedToken": "tok", "tagIds": ["t1"], )"
                   R"("downloadCount": 3, "category": "pic", "fileHash": "abc"})"));
}
} // namespace

// The cloud drive's entry as the server sends it, as the model writes it, and
// what survives the trip through both.
class TestCloudFileModel : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls a slot ending in _data first and then runs the slot of the same name once for
    // each row, so the two names must stay paired.
    void fromMap_data();
    void fromMap();
    void dates_data();
    void dates();
    void refuses_data();
    void refuses();
    void toMapWritesTheFieldsInOrder();
    void toMapReadBackLosesKindAndShareLink();
    void localDatesRoundTrip();
    void fromVariant_data();
    void fromVariant();
    void copyWithReplacesOnlyWhatChanges();
    void audioFilterKeepsNoMusic();
};

// Each row holds a server map and the part of toMap() it must lead to. A row checks nothing beyond
// the keys in its second column, so a new default needs a row that names its key.
void TestCloudFileModel::fromMap_data()
{
    QTest::addColumn<QByteArray>("server");
    QTest::addColumn<QByteArray>("expected"); // keys of toMap()

    QTest::newRow("isFolder true wins over fileType") << QByteArray(R"({"isFolder": true, "fileType": "image"})")
                                                      << QByteArray(R"({"type": "folder", "isFolder": true})");
    // A JSON true is what makes a folder. The text "true" is not refused either: it counts as
    // false, and fileType then decides the type as for a plain file.
    QTest::newRow("isFolder as the text true is no folder")
        << QByteArray(R"({"isFolder": "true", "fileType": "image"})")
        << QByteArray(R"({"type": "image", "isFolder": false})");
    // The value 3 would be refused on a file, as a row of refuses_data shows. It passes here
    // because a folder gets its type before fileType is looked at.
    QTest::newRow("a folder's fileType is never read")
        << QByteArray(R"({"isFolder": true, "fileType": 3})") << QByteArray(R"({"type": "folder"})");
    QTest::newRow("fileType in capitals")
        << QByteArray(R"({"fileType": "IMAGE"})") << QByteArray(R"({"type": "image"})");
    // An unknown type name is not an error: it falls back to file, the same result as a missing or
    // null fileType.
    QTest::newRow("fileType naming no type")
        << QByteArray(R"({"fileType": "pdf"})") << QByteArray(R"({"type": "file"})");
    QTest::newRow("no fileType") << QByteArray(R"({})") << QByteArray(R"({"type": "file", "isFolder": false})");
    QTest::newRow("null fileType") << QByteArray(R"({"fileType": null})") << QByteArray(R"({"type": "file"})");
    QTest::newRow("music") << QByteArray(R"({"fileType": "music"})") << QByteArray(R"({"type": "music"})");
    QTest::newRow("thumbnail as the fallback")
        << QByteArray(R"({"thumbnail": "t/a.png"})") << QByteArray(R"({"thumbnailUrl": "t/a.png"})");
    QTest::newRow("thumbnailUrl wins over thumbnail")
        << QByteArray(R"({"thumbnailUrl": "t/b.png", "thumbnail": "t/a.png"})")
        << QByteArray(R"({"thumbnailUrl": "t/b.png"})");
    // Null counts as absent for the fallback, so the older key is used: null and "t/a.png" give
    // "t/a.png".
    QTest::newRow("null thumbnailUrl takes thumbnail")
        << QByteArray(R"({"thumbnailUrl": null, "thumbnail": "t/a.png"})")
        << QByteArray(R"({"thumbnailUrl": "t/a.png"})");
    QTest::newRow("no thumbnail at all") << QByteArray(R"({})") << QByteArray(R"({"thumbnailUrl": null})");
    QTest::newRow("no fileSize: 0") << QByteArray(R"({})") << QByteArray(R"({"fileSize": 0})");
    QTest::newRow("null fileSize: 0") << QByteArray(R"({"fileSize": null})") << QByteArray(R"({"fileSize": 0})");
    // The fraction is cut, not rounded: 1536.9 gives 1536, where rounding would give 1537. A
    // fraction in downloadCount is refused instead.
    QTest::newRow("fileSize loses its fraction")
        << QByteArray(R"({"fileSize": 1536.9})") << QByteArray(R"({"fileSize": 1536})");
    // 200 × 1024 × 1024 is 209715200, and the size must come back digit for digit.
    QTest::newRow("a 200 MiB fileSize") << QByteArray(R"({"fileSize": 209715200})")
                                        << QByteArray(R"({"fileSize": 209715200})");
    // The empty text is kept as shareUrl while isShared is false. A missing sharedUrl gives null
    // instead, so isShared tells whether there is a link, and testing shareUrl for null does not.
    QTest::newRow("empty sharedUrl: not shared")
        << QByteArray(R"({"sharedUrl": ""})") << QByteArray(R"({"isShared": false, "shareUrl": ""})");
    QTest::newRow("a sharedUrl: shared")
        << QByteArray(R"({"sharedUrl": "https://s.test/x", "sharedToken": "k"})")
        << QByteArray(R"({"isShared": true, "shareUrl": "https://s.test/x", "shareToken": "k"})");
    QTest::newRow("no sharedUrl") << QByteArray(R"({})") << QByteArray(R"({"isShared": false, "shareUrl": null})");
    QTest::newRow("no allowPreview, no tagIds")
        << QByteArray(R"({})") << QByteArray(R"({"allowPreview": true, "tagIds": [], "encrypted": false})");
    QTest::newRow("allowPreview false") << QByteArray(R"({"allowPreview": false, "tagIds": ["a", "b"]})")
                                        << QByteArray(R"({"allowPreview": false, "tagIds": ["a", "b"]})");
    // Null becomes an empty text for four of these keys, but parentId keeps its null, so "no
    // parent" stays distinct from a parent with an empty id.
    QTest::newRow("texts empty when null")
        << QByteArray(R"({"objectId": null, "name": null, "url": null, "userId": null, "parentId": null})")
        << QByteArray(R"({"objectId": "", "name": "", "url": "", "userId": "", "parentId": null})");
    QTest::newRow("parentId copied unchanged")
        << QByteArray(R"({"parentId": "root"})") << QByteArray(R"({"parentId": "root"})");
    QTest::newRow("downloadCount 3.0 is whole")
        << QByteArray(R"({"downloadCount": 3.0})") << QByteArray(R"({"downloadCount": 3})");
}

void TestCloudFileModel::fromMap()
{
    QFETCH(QByteArray, server);
    QFETCH(QByteArray, expected);
    // The rows give no dates, so fromMap fills in the current time. Pinning the clock keeps each
    // run the same.
    ScopedClock clock(kCloudNow, kCloudLocalZone);
    const QJsonObject wanted = jsonObject(expected);
    QCOMPARE(jsonText(pick(CloudFileModel::fromMap(jsonObject(server)).toMap().toJsonObject(), wanted)),
             jsonText(wanted));
}

// Covers the three outcomes of reading a date: a text with a zone becomes a UTC time, a text
// without one is taken as local wall-clock time, and whatever cannot be read becomes the current
// local time. The utc column tells the first outcome from the other two.
void TestCloudFileModel::dates_data()
{
    QTest::addColumn<QByteArray>("createdAt"); // the JSON value
    QTest::addColumn<QDateTime>("instant");
    QTest::addColumn<bool>("utc");

    const QDateTime localNow = kCloudNow.toTimeZone(kCloudLocalZone);
    QTest::newRow("Z: UTC") << QByteArray(R"("2024-05-01T08:00:00Z")")
                            << QDateTime(QDate(2024, 5, 1), QTime(8, 0), QTimeZone::utc()) << true;
    // 08:00 at eight hours ahead is 00:00 UTC. The offset moves the time and is then dropped, as
    // the result is held in UTC.
    QTest::newRow("an offset: UTC") << QByteArray(R"("2024-05-01T08:00:00+08:00")")
                                    << QDateTime(QDate(2024, 5, 1), QTime(0, 0), QTimeZone::utc()) << true;
    // A blank may stand in for the T, and the offset may be hours alone: 08:00 at five hours
    // behind is 13:00 UTC.
    QTest::newRow("a negative offset after a blank")
        << QByteArray(R"("2024-05-01 08:00:00-05")") << QDateTime(QDate(2024, 5, 1), QTime(13, 0), QTimeZone::utc())
        << true;
    // 08:00 in the local zone is the same instant as the offset row above, 00:00 UTC, yet the
    // result must be a local time, hence false.
    QTest::newRow("no zone: local wall clock") << QByteArray(R"("2024-05-01T08:00:00")")
                                               << QDateTime(QDate(2024, 5, 1), QTime(8, 0), kCloudLocalZone) << false;
    QTest::newRow("a date alone: local midnight")
        << QByteArray(R"("2024-05-01")") << QDateTime(QDate(2024, 5, 1), QTime(0, 0), kCloudLocalZone) << false;
    QTest::newRow("a word: now") << QByteArray(R"("yesterday")") << localNow << false;
    // Turned into its text first: the digits of a basic ISO date read as that date.
    QTest::newRow("a number of a date's digits: local midnight")
        << QByteArray("20240501") << QDateTime(QDate(2024, 5, 1), QTime(0, 0), kCloudLocalZone) << false;
    QTest::newRow("a count of milliseconds: now") << QByteArray("1714550400000") << localNow << false;
    QTest::newRow("the count as text: now") << QByteArray(R"("1714550400000")") << localNow << false;
    QTest::newRow("null: now") << QByteArray("null") << localNow << false;
    // A list would be refused for a key such as fileHash's neighbours that want text, but a date
    // of the wrong kind falls back to now and does not cost the entry.
    QTest::newRow("a list: now") << QByteArray(R"(["2024-05-01T08:00:00Z"])") << localNow << false;
}

void TestCloudFileModel::dates()
{
    QFETCH(QByteArray, createdAt);
    QFETCH(QDateTime, instant);
    QFETCH(bool, utc);
    ScopedClock clock(kCloudNow, kCloudLocalZone);

    // The column is spliced in as raw JSON, so a text row carries its own quotes, and numbers,
    // null and lists can go through the same line.
    const CloudFileModel file = CloudFileModel::fromMap(jsonObject("{\"createdAt\": " + createdAt + "}"));
    // QDateTime compares instants and ignores how the time is held, so the instant and the time
    // spec are checked separately.
    QCOMPARE(file.createdAt.toMSecsSinceEpoch(), instant.toMSecsSinceEpoch());
    QCOMPARE(file.createdAt.timeSpec() == Qt::UTC, utc);
    if (!utc) QCOMPARE(file.createdAt.time(), instant.toTimeZone(kCloudLocalZone).time()); // the wall clock kept
    // No "updatedAt" at all: now, as a local time.
    QCOMPARE(file.updatedAt.toMSecsSinceEpoch(), kCloudNow.toMSecsSinceEpoch());
    QVERIFY(file.updatedAt.timeSpec() != Qt::UTC);
}

// Each row is a value of the wrong kind for its key. Missing and null are left out here because
// they give defaults, as the fromMap rows show.
void TestCloudFileModel::refuses_data()
{
    QTest::addColumn<QByteArray>("server");
    QTest::addColumn<QString>("key"); // named in the refusal

    QTest::newRow("objectId 5") << QByteArray(R"({"objectId": 5})") << u"objectId"_s;
    QTest::newRow("isStarred yes") << QByteArray(R"({"isStarred": "yes"})") << u"isStarred"_s;
    QTest::newRow("fileSize as text") << QByteArray(R"({"fileSize": "12"})") << u"fileSize"_s;
    QTest::newRow("downloadCount 1.5") << QByteArray(R"({"downloadCount": 1.5})") << u"downloadCount"_s;
    QTest::newRow("tagIds of numbers") << QByteArray(R"({"tagIds": [1]})") << u"tagIds"_s;
    QTest::newRow("tagIds not a list") << QByteArray(R"({"tagIds": "t1"})") << u"tagIds"_s;
    QTest::newRow("fileType 3 on a file") << QByteArray(R"({"fileType": 3})") << u"fileType"_s;
    // The text "true" does not make a folder, so fileType is read after all and its number is
    // refused.
    QTest::newRow("fileType 3 beside the text true")
        << QByteArray(R"({"isFolder": "true", "fileType": 3})") << u"fileType"_s;
    QTest::newRow("thumbnail of the wrong kind") << QByteArray(R"({"thumbnail": 5})") << u"thumbnail"_s;
    QTest::newRow("sharedUrl true") << QByteArray(R"({"sharedUrl": true})") << u"sharedUrl"_s;
    QTest::newRow("allowPreview 1") << QByteArray(R"({"allowPreview": 1})") << u"allowPreview"_s;
    QTest::newRow("fileHash a list") << QByteArray(R"({"fileHash": []})") << u"fileHash"_s;
}

void TestCloudFileModel::refuses()
{
    QFETCH(QByteArray, server);
    QFETCH(QString, key);
    // Must exist before fromMap runs, as the line count below covers what is logged during the
    // refusal.
    LogCapture log;
    try {
        CloudFileModel::fromMap(jsonObject(server));
        QFAIL("fromMap took a value of the wrong kind");
    } catch (const ModelParseError &error) {
        QVERIFY2(error.message().contains(u"\"%1\""_s.arg(key)), qPrintable(error.message()));
        QVERIFY(error.stackTrace().contains(u"CloudFileModel.fromMap"_s));
    }
    // Counted before the fromVariant call below, which reads the same bad map and could add lines
    // of its own.
    QCOMPARE(log.lines().size(), 1);
    // The QML road refuses it quietly: no model at all.
    QCOMPARE(CloudFileModel::fromVariant(jsonObject(server).toVariantMap()), std::nullopt);
}

void TestCloudFileModel::toMapWritesTheFieldsInOrder()
{
    // The fields left out here keep the model's own defaults. As updatedAt is never set, it must
    // be written as null, while createdAt gets milliseconds and a Z.
    CloudFileModel song{.objectId = u"m1"_s, .name = u"歌.mp3"_s, .type = CloudFileType::music, .fileSize = 4096};
    song.createdAt = QDateTime(QDate(2024, 5, 1), QTime(8, 0), QTimeZone::utc());
    const OrderedJsonObject map = song.toMap();

    // Order can be checked on OrderedJsonObject but not after toJsonObject(), because a
    // QJsonObject keeps its keys sorted.
    QCOMPARE(map.keys(),
             (QStringList{u"objectId"_s, u"name"_s,         u"type"_s,       u"isFolder"_s,      u"parentId"_s,
                          u"url"_s,      u"thumbnailUrl"_s, u"fileSize"_s,   u"createdAt"_s,     u"updatedAt"_s,
                          u"userId"_s,   u"isStarred"_s,    u"isShared"_s,   u"encrypted"_s,     u"allowPreview"_s,
                          u"tagIds"_s,   u"shareUrl"_s,     u"shareToken"_s, u"downloadCount"_s, u"category"_s,
                          u"fileHash"_s}));
    // Comparing the whole text also fixes the spelling: no blanks, and the Chinese name as plain
    // UTF-8 with no escapes.
    QCOMPARE(map.toJsonText(),
             QByteArray(R"({"objectId":"m1","name":"歌.mp3","type":"music","isFolder":false,"parentId":null,"url":"",)"
                        R"("thumbnailUrl":null,"fileSize":4096,"createdAt":"2024-05-01T08:00:00.000Z",)"
                        R"("updatedAt":null,"userId":"","isStarred":false,"isShared":false,"encrypted":false,)"
                        R"("allowPreview":true,"tagIds":[],"shareUrl":null,"shareToken":null,"downloadCount":0,)"
                        R"("category":null,"fileHash":null})"));
    QCOMPARE(song.toJson(), QString::fromUtf8(map.toJsonText()));
}

// The map uses the model's names, not the server's: what comes back.
void TestCloudFileModel::toMapReadBackLosesKindAndShareLink()
{
    ScopedClock clock(kCloudNow, kCloudLocalZone);
    const CloudFileModel image = sharedImage();
    QCOMPARE(image.type, CloudFileType::image);
    QVERIFY(image.isShared);

    // The map now says type, shareUrl and shareToken, while fromMap looks for fileType, sharedUrl
    // and sharedToken. The written isShared does not help, since sharing is worked out from
    // sharedUrl.
    QJsonObject map = image.toMap().toJsonObject();
    const CloudFileModel plain = CloudFileModel::fromMap(map);
    QCOMPARE(plain.type, CloudFileType::file);
    QCOMPARE(plain.isShared, false);
    QCOMPARE(plain.shareUrl, std::nullopt);
    QCOMPARE(plain.shareToken, std::nullopt);
    // What the names share survives, the dates to the millisecond and in UTC.
    QCOMPARE(plain.thumbnailUrl, image.thumbnailUrl);
    QCOMPARE(plain.createdAt, image.createdAt);
    QCOMPARE(plain.createdAt.timeSpec(), Qt::UTC);
    QCOMPARE(plain.tagIds, image.tagIds);
    QCOMPARE(plain.downloadCount, 3);

    // Adding the server's key for the type restores the image. The share fields are then all that
    // may still differ, so clearing them on a copy of the original must make the two models equal.
    map.insert(u"fileType"_s, image.type.name());
    const CloudFileModel typed = CloudFileModel::fromMap(map);
    QCOMPARE(typed.type, CloudFileType::image);
    CloudFileModel unshared = image;
    unshared.isShared = false;
    unshared.shareUrl.reset();
    unshared.shareToken.reset();
    QVERIFY(typed == unshared);
}

// A local wall-clock time is written without a zone and read back as the same
// local time, not moved by the zone's offset.
void TestCloudFileModel::localDatesRoundTrip()
{
    ScopedClock clock(kCloudNow, kCloudLocalZone);
    const CloudFileModel file = CloudFileModel::fromMap(jsonObject(R"({"createdAt": "2024-05-01T08:00:00"})"));
    const QJsonObject map = file.toMap().toJsonObject();
    // The missing Z is what keeps the time in place. Written as 08:00 with a Z, it would be read
    // as UTC, which is 16:00 on the local wall clock.
    QCOMPARE(map.value(u"createdAt"_s).toString(), u"2024-05-01T08:00:00.000"_s);
    const CloudFileModel back = CloudFileModel::fromMap(map);
    QCOMPARE(back.createdAt, file.createdAt);
    QCOMPARE(back.createdAt.time(), QTime(8, 0));
}

void TestCloudFileModel::fromVariant_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("objectId"); // empty: none

    const CloudFileModel file{.objectId = u"d-7"_s, .name = u"方案.pdf"_s, .url = u"/upload/d7.pdf"_s, .fileSize = 9};
    QTest::newRow("a model") << QVariant::fromValue(file) << u"d-7"_s;
    QTest::newRow("a map") << QVariant(QVariantMap{{u"objectId"_s, u"d-8"_s}, {u"fileSize"_s, 12}}) << u"d-8"_s;
    // A bad fileSize costs the whole model: the good objectId beside it is not returned with a
    // default size.
    QTest::newRow("a map fromMap refuses")
        << QVariant(QVariantMap{{u"objectId"_s, u"d-9"_s}, {u"fileSize"_s, u"12"_s}}) << QString();
    QTest::newRow("a list") << QVariant(QVariantList{u"d-7"_s}) << QString();
    QTest::newRow("a text") << QVariant(u"d-7"_s) << QString();
}

void TestCloudFileModel::fromVariant()
{
    QFETCH(QVariant, value);
    QFETCH(QString, objectId);
    LogCapture log;
    const std::optional<CloudFileModel> file = CloudFileModel::fromVariant(value);
    // An empty objectId in the row stands for "no model", so a row that expects a model must have
    // an id.
    QCOMPARE(file.has_value(), !objectId.isEmpty());
    if (file) QCOMPARE(file->objectId, objectId);
}

void TestCloudFileModel::copyWithReplacesOnlyWhatChanges()
{
    ScopedClock clock(kCloudNow, kCloudLocalZone);
    const CloudFileModel image = sharedImage();
    const CloudFileModel renamed = image.copyWith({.name = u"b.png"_s});
    QCOMPARE(renamed.name, u"b.png"_s);
    // Undoing the rename must give back the original. Equality covers the whole model, so another
    // field changed by the first copy would show up here.
    QCOMPARE(renamed.copyWith({.name = image.name}), image);
    QCOMPARE(image.copyWith({}), image);
}

// Music and audio are separate types, and the audio filter keeps just the second. The loop shows
// that a plain file, which is also what an unknown fileType becomes, is found under the "all"
// filter alone.
void TestCloudFileModel::audioFilterKeepsNoMusic()
{
    QVERIFY(FileTypeFilter(FileTypeFilter::audio).keeps(CloudFileType::audio));
    QVERIFY(!FileTypeFilter(FileTypeFilter::audio).keeps(CloudFileType::music));
    QVERIFY(FileTypeFilter(FileTypeFilter::all).keeps(CloudFileType::music));
    QVERIFY(FileTypeFilter(FileTypeFilter::all).keeps(CloudFileType::folder));
    for (const auto filter : FileTypeFilter::values())
        if (filter != FileTypeFilter::all) QVERIFY(!FileTypeFilter(filter).keeps(CloudFileType::file));
    QCOMPARE(FileTypeFilter(FileTypeFilter::archive).label(), u"压缩包"_s);
}

BREVANT_TEST_MAIN(TestCloudFileModel)

#include "tst_cloud_file_model.moc"

/*
 * Checks how announcement records are read from JSON and which texts the cards derive from them,
 * without a server. Literals pass through announcementJson() into the models' fromJson(), which
 * yields a filled record, defaults for absent or null keys, or a ModelParseError whose text names
 * the key and the type found. The tests of the time texts mostly hand in both the time and the
 * present moment in one fixed zone, so the results do not depend on the machine. readTimeIsLocal()
 * sets the clock and zone instead, because the function it calls takes neither.
 */
#include "core/models/announcement_model.h"
#include "core/models/model_parse_error.h"
#include "features/office/announcement_list_texts.h"
#include "log_capture.h"
#include "scoped_clock.h"
#include "test_registry.h"

#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {
// Turns a test's literal into an object and aborts the whole program if it is not one. Returning
// an empty object instead would hide a typo, since fromJson() accepts that and gives defaults.
// Valid JSON of another kind, such as [1], aborts as well.
QJsonObject announcementJson(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (!document.isObject()) qFatal("bad JSON literal: %s", qPrintable(error.errorString()));
    return document.object();
}

// Builds a record with nothing set but the attachments' types, in the given order; that is what
// attachmentSummary() is tested on.
AnnouncementItem withAttachments(const QStringList &types)
{
    AnnouncementItem item;
    for (const QString &type : types)
        item.attachments.append(AnnouncementAttachment{.type = type});
    return item;
}

// Shanghai has no daylight saving: the labels below are fixed.
const QTimeZone kShanghai("Asia/Shanghai");

// Takes a wall clock time in Shanghai, 8 hours ahead of UTC: 2026-03-01 00:30 is still 16:30 on 28
// February in UTC, so a day border taken in UTC would give other labels.
QDateTime shanghai(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), kShanghai);
}
} // namespace

// The announcement records read from the feed's JSON, and the texts the
// list's cards make of them.
class TestAnnouncementRecords : public QObject
{
    Q_OBJECT

private slots:
    void fullRecord();
    void absentAndNullTakeDefaults_data();
    void absentAndNullTakeDefaults();
    void refuses_data();
    void refuses();
    void refusalIsLogged();
    void targetText_data();
    void targetText();
    void feedResult();
    void copyWithMarksRead();
    void attachmentSummary_data();
    void attachmentSummary();
    void announcementTime_data();
    void announcementTime();
    void readTimeIsLocal();
};

void TestAnnouncementRecords::fullRecord()
{
    const AnnouncementItem item = AnnouncementItem::fromJson(announcementJson(R"({
        "objectId": "a1", "title": "放假通知", "content": "<p>正文</p>",
        "attachments": [{"type": "image", "name": "a.png", "url": "/f/a.png", "size": 10.9},
                        {"type": "video", "url": "/f/v.mp4"}, {"name": "b.pdf"}],
        "targetType": "dept", "deptNames": ["研发部", 7, true],
        "publisherName": "行政部", "createdAt": "2026-03-04T05:06:07.089Z",
        "isRead": true, "readAt": "2026-03-05 08:00:00+08:00"})"));

    QCOMPARE(item.objectId, u"a1"_s);
    QCOMPARE(item.title, u"放假通知"_s);
    QCOMPARE(item.content, u"<p>正文</p>"_s);
    QCOMPARE(item.attachments.size(), 3);
    // The size 10.9 is cut to 10, not rounded to 11.
    QCOMPARE(item.attachments[0], (AnnouncementAttachment{u"image"_s, u"a.png"_s, u"/f/a.png"_s, 10}));
    // No type: a file.
    QCOMPARE(item.attachments[2], (AnnouncementAttachment{u"file"_s, u"b.pdf"_s, QString(), 0}));
    QCOMPARE(item.targetType, u"dept"_s);
    // Each department name in its text form.
    QCOMPARE(item.deptNames, (QStringList{u"研发部"_s, u"7"_s, u"true"_s}));
    QCOMPARE(item.publisherName, u"行政部"_s);
    QCOMPARE(item.createdAt, IsoDateTime::parse(u"2026-03-04T05:06:07.089Z"));
    QVERIFY(item.isRead);
    // The offset is applied: 08:00 at +08:00 is 00:00 UTC. A space between date and time is
    // accepted in place of the T.
    QCOMPARE(item.readAt, IsoDateTime::parse(u"2026-03-05T00:00:00Z"));
    // The attachments are split by type: one image on one side, the video and the one without a
    // type on the other, in their original order.
    QCOMPARE(item.imageAttachments().size(), 1);
    QCOMPARE(item.otherAttachments().size(), 2);
    QCOMPARE(item.otherAttachments()[0].type, u"video"_s);
}

void TestAnnouncementRecords::absentAndNullTakeDefaults_data()
{
    QTest::addColumn<QByteArray>("json");

    QTest::newRow("empty object") << "{}"_ba;
    QTest::newRow("every key null")
        << R"({"objectId": null, "title": null, "content": null, "attachments": null, "targetType": null,
               "deptNames": null, "publisherName": null, "createdAt": null, "isRead": null, "readAt": null})"_ba;
    // Times are read leniently: no time instead of a failure.
    QTest::newRow("empty and unreadable times") << R"({"createdAt": "", "readAt": "yesterday"})"_ba;
}

void TestAnnouncementRecords::absentAndNullTakeDefaults()
{
    QFETCH(QByteArray, json);
    LogCapture log;

    const AnnouncementItem item = AnnouncementItem::fromJson(announcementJson(json));
    // Compares whole records, so a field without a check of its own below is covered too.
    QCOMPARE(item, AnnouncementItem{});
    QCOMPARE(item.targetType, u"all"_s);
    QCOMPARE(item.targetText(), u"全体成员"_s);
    QVERIFY(!item.isRead);
    QCOMPARE(item.createdAt, std::nullopt);
    QCOMPARE(item.readAt, std::nullopt);
    // Falling back to defaults is silent, even for the unreadable time "yesterday".
    QVERIFY(log.lines().isEmpty());
}

void TestAnnouncementRecords::refuses_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");

    QTest::newRow("title a number") << R"({"title": 1})"_ba << u"\"title\" must be a string, not a number"_s;
    QTest::newRow("isRead a number") << R"({"isRead": 1})"_ba << u"\"isRead\" must be a bool, not a number"_s;
    // The leniency for times covers unreadable strings only: a value of another JSON type is
    // refused like in any other field.
    QTest::newRow("createdAt a number") << R"({"createdAt": 1700000000})"_ba
                                        << u"\"createdAt\" must be a string, not a number"_s;
    QTest::newRow("deptNames a text") << R"({"deptNames": "研发部"})"_ba << u"\"deptNames\" must be a list, not a string"_s;
    QTest::newRow("attachments an object")
        << R"({"attachments": {"type": "file"}})"_ba << u"\"attachments\" must be a list, not an object"_s;
    // An entry that is not an object is named by its index in the list, while a bad field inside
    // an entry, as in the next row, is named by its own key without the index.
    QTest::newRow("an attachment a text")
        << R"({"attachments": ["a.png"]})"_ba << u"\"attachments\"[0] must be an object, not a string"_s;
    QTest::newRow("an attachment's size a text")
        << R"({"attachments": [{"size": "12"}]})"_ba << u"\"size\" must be a number, not a string"_s;
}

void TestAnnouncementRecords::refuses()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);
    LogCapture log;

    // Caught by hand because QVERIFY_THROWS_EXCEPTION does not hand over the exception, and the
    // message is what is compared here.
    try {
        AnnouncementItem::fromJson(announcementJson(json));
        // Reached only if fromJson() returns normally; without it a record wrongly accepted would
        // pass the test.
        QFAIL("a bad announcement was read");
    } catch (const ModelParseError &e) {
        QCOMPARE(e.message(), error);
    }
}

void TestAnnouncementRecords::refusalIsLogged()
{
    LogCapture log;
    // The bad name sits in a nested attachment, yet one line is logged, under AnnouncementItem:
    // the error is not logged a second time on its way out.
    QVERIFY_THROWS_EXCEPTION(ModelParseError,
                             AnnouncementItem::fromJson(announcementJson(R"({"attachments": [{"name": 3}]})")));
    QCOMPARE(log.lines().size(), 1);
    QCOMPARE(LogCapture::afterStamp(log.lines()[0]),
             u"[ERROR] [APP] AnnouncementItem.fromJson error: \"name\" must be a string, not a number"_s);
}

void TestAnnouncementRecords::targetText_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("text");

    // Department names are ignored unless the target type asks for them.
    QTest::newRow("no targetType: everyone") << R"({"deptNames": ["研发部"]})"_ba << u"全体成员"_s;
    QTest::newRow("two departments") << R"({"targetType": "dept", "deptNames": ["研发部", "产品部"]})"_ba
                                     << u"研发部、产品部"_s;
    // An empty list of names falls back to a general text, so the card does not show an empty
    // target.
    QTest::newRow("departments not named") << R"({"targetType": "dept", "deptNames": []})"_ba << u"指定部门"_s;
}

void TestAnnouncementRecords::targetText()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, text);
    QCOMPARE(AnnouncementItem::fromJson(announcementJson(json)).targetText(), text);
}

void TestAnnouncementRecords::feedResult()
{
    const AnnouncementFeedResult result = AnnouncementFeedResult::fromJson(announcementJson(
        R"({"announcements": [{"objectId": "a1"}, {"objectId": "a2", "isRead": true}], "unreadCount": 12.9,
            "total": 40, "page": 1, "pageSize": 20})"));
    // The second record's id shows that the list keeps the order of the JSON.
    QCOMPARE(result.announcements.size(), 2);
    QCOMPARE(result.announcements[1].objectId, u"a2"_s);
    // Cut off like an attachment's size: 12.9 gives 12.
    QCOMPARE(result.unreadCount, 12);

    const AnnouncementFeedResult empty = AnnouncementFeedResult::fromJson({});
    QVERIFY(empty.announcements.isEmpty());
    QCOMPARE(empty.unreadCount, 0);

    LogCapture log;
    // A wrong type in page fails the whole result, although the checks above do not read that
    // field.
    QVERIFY_THROWS_EXCEPTION(ModelParseError, AnnouncementFeedResult::fromJson(announcementJson(R"({"page": "1"})")));
    QVERIFY_THROWS_EXCEPTION(ModelParseError,
                             AnnouncementFeedResult::fromJson(announcementJson(R"({"unreadCount": "3"})")));
}

void TestAnnouncementRecords::copyWithMarksRead()
{
    AnnouncementItem item = AnnouncementItem::fromJson(announcementJson(R"({"objectId": "a1", "title": "t"})"));
    // The time is given in microseconds: this is 1,700,000,000 seconds after the epoch.
    const IsoDateTime at = IsoDateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000);
    // Takes just the time of reading; isRead is set along with it.
    const AnnouncementItem read = item.copyWith(at);
    QVERIFY(read.isRead);
    QCOMPARE(read.readAt, at);
    // Makes the same two changes by hand on the original. Comparing whole records then shows that
    // copyWith() altered nothing else, such as the title.
    item.isRead = true;
    item.readAt = at;
    QCOMPARE(read, item);
}

void TestAnnouncementRecords::attachmentSummary_data()
{
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QString>("summary");

    // The kinds come out as images, videos, files, whatever the order of the input. The unknown
    // type "doc" counts as a file: two files and one doc make 3.
    QTest::newRow("two images, a video, three files")
        << QStringList{u"image"_s, u"file"_s, u"video"_s, u"image"_s, u"file"_s, u"doc"_s}
        << u"图片 2 · 视频 1 · 文件 3"_s;
    // A kind with no attachments is left out together with its separator, so no zero is shown.
    QTest::newRow("only a file") << QStringList{u"file"_s} << u"文件 1"_s;
    QTest::newRow("a video") << QStringList{u"video"_s} << u"视频 1"_s;
    QTest::newRow("none") << QStringList{} << QString();
}

void TestAnnouncementRecords::attachmentSummary()
{
    QFETCH(QStringList, types);
    QFETCH(QString, summary);
    QCOMPARE(AnnouncementListTexts::attachmentSummary(withAttachments(types)), summary);
}

void TestAnnouncementRecords::announcementTime_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("today");

    // Half an hour past midnight, so that calendar days and elapsed hours disagree: 00:05 is 25
    // minutes ago and today, 23:59 is just 31 minutes ago and already yesterday.
    const QDateTime now = shanghai(2026, 3, 1, 0, 30);
    QTest::newRow("earlier today") << shanghai(2026, 3, 1, 0, 5) << now << u"今天 00:05"_s << true;
    QTest::newRow("yesterday, across the month") << shanghai(2026, 2, 28, 23, 59) << now << u"昨天 23:59"_s << false;
    // From two days back the label turns to month, day and time, without the year.
    QTest::newRow("two days ago") << shanghai(2026, 2, 27, 9, 7) << now << u"02-27 09:07"_s << false;
    // The year differs, yet the label is the one for yesterday: nearness in days takes precedence
    // over the change of year.
    QTest::newRow("new year's day, last year") << shanghai(2025, 12, 31, 22, 0) << shanghai(2026, 1, 1, 8, 0)
                                               << u"昨天 22:00"_s << false;
    // In another year, and further back than yesterday, the date carries its year and the time is
    // dropped.
    QTest::newRow("last year") << shanghai(2025, 6, 3, 10, 0) << now << u"2025-06-03"_s << false;
}

void TestAnnouncementRecords::announcementTime()
{
    QFETCH(QDateTime, time);
    QFETCH(QDateTime, now);
    QFETCH(QString, text);
    QFETCH(bool, today);
    QCOMPARE(AnnouncementListTexts::formatAnnouncementTime(time, now), text);
    QCOMPARE(AnnouncementListTexts::isToday(time, now), today);
}

void TestAnnouncementRecords::readTimeIsLocal()
{
    // Noon on 1 March in Shanghai, with the zone set too, so that the conversion below does not
    // use the machine's own.
    ScopedClock clock(shanghai(2026, 3, 1, 12, 0), kShanghai);
    // 17:04 UTC plus 8 hours is 01:04 on the next day, and 2026 has no 29 February, so the date
    // moves to 1 March.
    QCOMPARE(AnnouncementListTexts::formatDateTime(*IsoDateTime::parse(u"2026-02-28T17:04:00Z")), u"03-01 01:04"_s);
}

BREVANT_TEST_GUILESS_MAIN(TestAnnouncementRecords)
#include "tst_announcement_records.moc"

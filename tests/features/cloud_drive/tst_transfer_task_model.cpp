/*
 * Checks how a transfer record is read from JSON and written back, how type and status names are
 * parsed, and how a file name is sorted into a kind. Each function ending in _data fills a table,
 * and the slot of the same name without that ending runs once per row. The record tests pass JSON
 * literals through one helper into fromMap and compare the fields; the write tests go through
 * toMap and toJson and read the result again. Tests whose outcome depends on the current time or
 * the local zone hold a ScopedClock while they run. Each test builds its own records, so their
 * order does not matter.
 */
#include "core/api/ordered_json_object.h"
#include "core/models/model_parse_error.h"
#include "features/cloud_drive/transfer_provider.h"
#include "features/cloud_drive/transfer_task_model.h"
#include "log_capture.h"
#include "scoped_clock.h"
#include "test_registry.h"

#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {
// The pinned clock: 2026-03-04 12:00 UTC, in a local zone eight hours ahead.
const QDateTime kTransferNow(QDate(2026, 3, 4), QTime(12, 0), QTimeZone::utc());
const QTimeZone kTransferLocalZone("Asia/Shanghai");

// Ends the whole run on a malformed literal instead of failing one row. In refuses() a typo in a
// literal therefore cannot pass for fromMap rejecting the value.
QJsonObject transferJson(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // An array such as [] parses without an error, so the check for an object is needed as well.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qFatal("bad JSON literal in test: %s", text.constData());
    return document.object();
}
} // namespace

// A transfer record as the server sends it and as the model writes it, the
// names of its type and status, and the queue's file types.
class TestTransferTaskModel : public QObject
{
    Q_OBJECT

private slots:
    void statusNames_data();
    void statusNames();
    void typeNames_data();
    void typeNames();
    void missingKeysTakeDefaults();
    void readsEveryKeyButParentId();
    void refuses_data();
    void refuses();
    void toMapWritesFifteenKeysInOrder();
    void localDatesRoundTrip();
    void fileTypes_data();
    void fileTypes();
};

void TestTransferTaskModel::statusNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("status");

    QTest::newRow("pending") << u"pending"_s << int(TransferStatus::pending);
    QTest::newRow("inProgress") << u"inProgress"_s << int(TransferStatus::inProgress);
    QTest::newRow("INPROGRESS, any case") << u"INPROGRESS"_s << int(TransferStatus::inProgress);
    QTest::newRow("in_progress, the server's other spelling") << u"in_progress"_s << int(TransferStatus::inProgress);
    QTest::newRow("completed") << u"completed"_s << int(TransferStatus::completed);
    QTest::newRow("Failed") << u"Failed"_s << int(TransferStatus::failed);
    QTest::newRow("cancelled") << u"cancelled"_s << int(TransferStatus::cancelled);
    // A text that matches no status falls back to pending without an error. Only a value that is
    // not text is refused, as the list for "status" in refuses_data() shows.
    QTest::newRow("done is no status: pending") << u"done"_s << int(TransferStatus::pending);
    QTest::newRow("empty: pending") << QString() << int(TransferStatus::pending);
}

void TestTransferTaskModel::statusNames()
{
    QFETCH(QString, name);
    QFETCH(int, status);
    // The parsed status goes through its Value enum to int, the form in which the table holds it.
    QCOMPARE(int(TransferStatus::Value(TransferStatus::fromName(name))), status);
    // Written back, a status has its one canonical name.
    const TransferStatus read = TransferStatus::fromName(name);
    // Spellings may differ on the way in, but name() must give a text that reads back as the same
    // status: "in_progress" becomes inProgress, and the name of that is read as inProgress again.
    QCOMPARE(TransferStatus::fromName(read.name()), read);
}

void TestTransferTaskModel::typeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");

    QTest::newRow("upload") << u"upload"_s << int(TransferType::upload);
    QTest::newRow("UPLOAD") << u"UPLOAD"_s << int(TransferType::upload);
    QTest::newRow("download") << u"download"_s << int(TransferType::download);
    // An unknown type name reads as download, while a record with no "type" key at all gets
    // upload, as missingKeysTakeDefaults() checks. The two fallbacks differ, so they cannot be
    // merged.
    QTest::newRow("x: download") << u"x"_s << int(TransferType::download);
}

void TestTransferTaskModel::typeNames()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    QCOMPARE(int(TransferType::Value(TransferType::fromName(name))), type);
}

void TestTransferTaskModel::missingKeysTakeDefaults()
{
    // Has to be in place before fromMap runs, because a record without "createdAt" takes the
    // current time and zone at that moment.
    ScopedClock clock(kTransferNow, kTransferLocalZone);
    const TransferTaskModel task = TransferTaskModel::fromMap({});
    QCOMPARE(task.taskId, QString());
    QCOMPARE(task.type, TransferType::upload);
    QCOMPARE(task.status, TransferStatus::pending);
    QCOMPARE(task.fileSize, 0);
    QCOMPARE(task.progress, 0);
    QCOMPARE(task.errorMessage, std::nullopt);
    // A record without "createdAt" gets the time it was read, as local time.
    QCOMPARE(task.createdAt, kTransferNow);
    // QDateTime compares instants, so the check above would pass for 12:00 UTC and for 20:00 in
    // Shanghai alike. This line pins the zone.
    QCOMPARE(task.createdAt.timeZone(), kTransferLocalZone);
    QCOMPARE(task.completedAt, std::nullopt);
    QCOMPARE(task.url, std::nullopt);
    QCOMPARE(task.downloadCount, 0);
    QVERIFY(!task.isShared);
    // Nulls read like missing keys.
    const TransferTaskModel nulls = TransferTaskModel::fromMap(
        transferJson(R"({"fileSize": null, "createdAt": null, "completedAt": null, "errorMessage": null})"));
    QCOMPARE(nulls.fileSize, 0);
    QCOMPARE(nulls.createdAt, kTransferNow);
    QCOMPARE(nulls.completedAt, std::nullopt);
}

void TestTransferTaskModel::readsEveryKeyButParentId()
{
    // No pinned clock is needed here: both dates end in Z, so the machine's zone does not affect
    // them.
    const TransferTaskModel task = TransferTaskModel::fromMap(transferJson(
        R"({"taskId": "t1", "type": "download", "status": "failed", "fileName": "a/b.txt", "fileSize": 5000000000, )"
        R"("progress": 40, "errorMessage": "断开", "createdAt": "2024-05-01T08:00:00Z", )"
        R"("completedAt": "2024-05-01T09:30:00Z", "url": "cloud/b.txt", "savePath": "/tmp/b.txt", )"
        R"("parentId": "folder-9", "downloadCount": 3, "isShared": true, "shareUrl": "http://s.test/x"})"));
    QCOMPARE(task.taskId, u"t1"_s);
    QCOMPARE(task.type, TransferType::download);
    QCOMPARE(task.status, TransferStatus::failed);
    QCOMPARE(task.fileName, u"a/b.txt"_s);
    QCOMPARE(task.fileSize, 5000000000LL); // past 32 bits
    QCOMPARE(task.progress, 40);
    // An unset optional never equals a value, so this also proves that the field was set.
    QCOMPARE(task.errorMessage, u"断开"_s);
    QCOMPARE(task.createdAt, QDateTime(QDate(2024, 5, 1), QTime(8, 0), QTimeZone::utc()));
    QCOMPARE(task.completedAt, QDateTime(QDate(2024, 5, 1), QTime(9, 30), QTimeZone::utc()));
    QCOMPARE(task.url, u"cloud/b.txt"_s);
    QCOMPARE(task.savePath, u"/tmp/b.txt"_s);
    // Only the queue sets a target folder.
    QCOMPARE(task.parentId, std::nullopt);
    QCOMPARE(task.downloadCount, 3);
    QVERIFY(task.isShared);
    QCOMPARE(task.shareUrl, u"http://s.test/x"_s);
}

// Each row holds a single bad key, so the error can be checked for naming exactly that key. Values
// are not converted between kinds: the text "12" is not taken as the number 12.
void TestTransferTaskModel::refuses_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("key");

    QTest::newRow("text for a number") << QByteArray(R"({"fileSize": "12"})") << u"fileSize"_s;
    // 12.5 is a valid JSON number, but it is refused rather than cut down to 12.
    QTest::newRow("a fraction for a whole number") << QByteArray(R"({"progress": 12.5})") << u"progress"_s;
    QTest::newRow("a number for a text") << QByteArray(R"({"taskId": 7})") << u"taskId"_s;
    QTest::newRow("a number for the type") << QByteArray(R"({"type": 1})") << u"type"_s;
    QTest::newRow("a list for the status") << QByteArray(R"({"status": []})") << u"status"_s;
    QTest::newRow("text for a flag") << QByteArray(R"({"isShared": "true"})") << u"isShared"_s;
    QTest::newRow("a date that does not parse") << QByteArray(R"({"createdAt": "昨天"})") << u"createdAt"_s;
    QTest::newRow("a date in milliseconds") << QByteArray(R"({"createdAt": 1714550400000})") << u"createdAt"_s;
    // Shaped like a date, but there is no month 13.
    QTest::newRow("a bad completion date") << QByteArray(R"({"completedAt": "2024-13-01"})") << u"completedAt"_s;
    QTest::newRow("a number for the download count") << QByteArray(R"({"downloadCount": "3"})") << u"downloadCount"_s;
}

void TestTransferTaskModel::refuses()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, key);
    // Created before the call so that it is listening when fromMap logs its error.
    LogCapture log;
    try {
        TransferTaskModel::fromMap(transferJson(json));
        // Reached only when nothing was thrown; QFAIL then leaves the test function at once.
        QFAIL("fromMap took a value of the wrong kind");
    } catch (const ModelParseError &error) {
        QVERIFY2(error.message().contains(key), qPrintable(error.message()));
        QVERIFY(error.stackTrace().contains(u"TransferTaskModel.fromMap"_s));
    }
    // A refusal must be both thrown and logged, so the log is checked once the exception has been
    // handled.
    QVERIFY(log.contains(u"TransferTaskModel.fromMap error: "_s));
}

void TestTransferTaskModel::toMapWritesFifteenKeysInOrder()
{
    // Fields left unset here still have to appear in the output, as null, 0 or false.
    TransferTaskModel task;
    task.taskId = u"upload_1_a.txt"_s;
    task.type = TransferType::download;
    task.status = TransferStatus::inProgress;
    task.fileName = u"a.txt"_s;
    task.fileSize = 10;
    task.progress = 30;
    task.createdAt = QDateTime(QDate(2024, 5, 1), QTime(8, 0), QTimeZone::utc());
    task.parentId = u"folder-1"_s;

    const OrderedJsonObject map = task.toMap();
    // The order is checked on the ordered map because QJsonObject sorts its keys and would lose
    // it.
    QCOMPARE(map.keys(), (QStringList{u"taskId"_s, u"type"_s, u"status"_s, u"fileName"_s, u"fileSize"_s, u"progress"_s,
                                      u"errorMessage"_s, u"createdAt"_s, u"completedAt"_s, u"url"_s, u"savePath"_s,
                                      u"parentId"_s, u"downloadCount"_s, u"isShared"_s, u"shareUrl"_s}));
    QCOMPARE(task.toJson(),
             uR"({"taskId":"upload_1_a.txt","type":"download","status":"inProgress","fileName":"a.txt",)"
             uR"("fileSize":10,"progress":30,"errorMessage":null,"createdAt":"2024-05-01T08:00:00.000Z",)"
             uR"("completedAt":null,"url":null,"savePath":null,"parentId":"folder-1","downloadCount":0,)"
             uR"("isShared":false,"shareUrl":null})"_s);
    // Read back, it is the same record but for the target folder.
    TransferTaskModel readBack = TransferTaskModel::fromMap(map.toJsonObject());
    // The folder is written by toMap but not taken back by fromMap. It is copied over by hand so
    // that the final comparison does not turn on it.
    QCOMPARE(readBack.parentId, std::nullopt);
    readBack.parentId = task.parentId;
    QCOMPARE(readBack, task);
}

void TestTransferTaskModel::localDatesRoundTrip()
{
    // A date text without a zone is local wall-clock time, and is written back so.
    ScopedClock clock(kTransferNow, kTransferLocalZone);
    const TransferTaskModel task = TransferTaskModel::fromMap(
        transferJson(R"({"createdAt": "2024-05-01T16:00:00", "completedAt": "2024-05-01T17:00:00+08:00"})"));
    // 16:00 without a zone is Shanghai time, eight hours ahead, hence 08:00 UTC.
    QCOMPARE(task.createdAt, QDateTime(QDate(2024, 5, 1), QTime(8, 0), QTimeZone::utc()));
    const QJsonObject written = task.toMap().toJsonObject();
    QCOMPARE(written.value("createdAt"_L1).toString(), u"2024-05-01T16:00:00.000"_s);
    // A date given with an offset keeps its instant but not its offset: 17:00+08:00 is written as
    // 09:00 with a Z. Only the date without a zone is written without a suffix.
    QCOMPARE(written.value("completedAt"_L1).toString(), u"2024-05-01T09:00:00.000Z"_s);
}

void TestTransferTaskModel::fileTypes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");

    QTest::newRow("PNG in capitals") << u"A.PNG"_s << u"image"_s;
    // The text after the last point decides: "mkv" gives video, and "tar" is ignored.
    QTest::newRow("the last point counts") << u"a.tar.mkv"_s << u"video"_s;
    QTest::newRow("aac is audio") << u"voice.aac"_s << u"audio"_s;
    QTest::newRow("flac is audio") << u"song.flac"_s << u"audio"_s;
    QTest::newRow("m4a is audio") << u"memo.m4a"_s << u"audio"_s;
    QTest::newRow("txt is a document") << u"notes.txt"_s << u"document"_s;
    QTest::newRow("7z is an archive") << u"backup.7z"_s << u"archive"_s;
    // Without a point the whole name serves as the extension, so a file called just "zip" counts
    // as an archive.
    QTest::newRow("no point: the whole name") << u"zip"_s << u"archive"_s;
    QTest::newRow("unknown") << u"data.bin"_s << u"file"_s;
    // Nothing follows the point, so no kind matches and the general "file" is returned.
    QTest::newRow("a point at the end") << u"readme."_s << u"file"_s;
}

void TestTransferTaskModel::fileTypes()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    QCOMPARE(TransferProvider::getFileType(name), type);
}

BREVANT_TEST_APPLESS_MAIN(TestTransferTaskModel)
#include "tst_transfer_task_model.moc"

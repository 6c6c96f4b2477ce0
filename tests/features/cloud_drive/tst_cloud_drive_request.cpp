#include "core/models/cloud_file_model.h"
#include "core/models/model_parse_error.h"
#include "features/cloud_drive/cloud_drive_request.h"
#include "log_capture.h"
#include "test_registry.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

// A drive listing read into files: a long one on worker threads, in slices,
// with the same files, order, refusal and log line as reading it entry by
// entry.
class TstCloudDriveRequest : public QObject
{
    Q_OBJECT

private slots:
    void readFilesKeepsEveryEntryInOrder_data();
    void readFilesKeepsEveryEntryInOrder();
    void readFilesRefusesAsTheFirstRefusedEntry_data();
    void readFilesRefusesAsTheFirstRefusedEntry();

private:
    static QList<QJsonObject> listing(int count);
    // The refusal's text and trail, "" when the read took every entry.
    static QCoro::Task<QString> refusalOf(QList<QJsonObject> maps);
};

QCoro::Task<QString> TstCloudDriveRequest::refusalOf(QList<QJsonObject> maps)
{
    // Caught in a coroutine: QCoro::waitFor never returns from a task that throws.
    try {
        co_await CloudDriveRequest::readFiles(std::move(maps));
    } catch (const ModelParseError &refusal) {
        co_return refusal.message() + u' ' + refusal.stackTrace();
    }
    co_return QString();
}

QList<QJsonObject> TstCloudDriveRequest::listing(int count)
{
    static const QStringList kTypes{u"image"_s, u"video"_s, u"document"_s, u"archive"_s, u"file"_s};
    QList<QJsonObject> maps;
    for (int i = 0; i < count; ++i) {
        QJsonObject entry{{u"objectId"_s, u"cf-%1"_s.arg(i)},
                          {u"name"_s, u"文件 %1"_s.arg(i)},
                          {u"fileType"_s, kTypes.at(i % kTypes.size())},
                          {u"isFolder"_s, i % 97 == 0},
                          {u"fileSize"_s, 100 + i},
                          {u"updatedAt"_s, u"2026-03-04T05:%1:00Z"_s.arg(i % 60, 2, 10, QChar(u'0'))},
                          {u"tagIds"_s, QJsonArray{u"t%1"_s.arg(i % 3)}}};
        // Now and then a local date, one without a date, one unreadable.
        if (i % 5 == 1) entry.insert(u"createdAt"_s, u"2024-10-27T02:30:00"_s);
        if (i % 5 == 2) entry.insert(u"createdAt"_s, 20240501);
        maps.append(entry);
    }
    return maps;
}

void TstCloudDriveRequest::readFilesKeepsEveryEntryInOrder_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("a short listing, read at once") << 10;
    QTest::newRow("a long listing, read in slices") << 5003;
}

void TstCloudDriveRequest::readFilesKeepsEveryEntryInOrder()
{
    QFETCH(int, count);
    const QList<QJsonObject> maps = listing(count);
    const QList<CloudFileModel> files = QCoro::waitFor(CloudDriveRequest::readFiles(maps));
    QCOMPARE(files.size(), count);
    for (int i = 0; i < count; ++i) {
        // Dates of entries without one are "now": compared apart from them.
        CloudFileModel expected = CloudFileModel::fromMap(maps.at(i));
        if (!maps.at(i).contains("createdAt"_L1)) expected.createdAt = files.at(i).createdAt;
        QVERIFY2(files.at(i) == expected, qPrintable(u"entry %1"_s.arg(i)));
    }
}

void TstCloudDriveRequest::readFilesRefusesAsTheFirstRefusedEntry_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("refused"); // entries with a non-text "name", then one with a non-text "url"
    QTest::newRow("short") << 50 << QList<int>{7, 30};
    QTest::newRow("long, first slice") << 5000 << QList<int>{3, 4990};
    QTest::newRow("long, a late slice only") << 5000 << QList<int>{4321};
    QTest::newRow("long, two late slices") << 5000 << QList<int>{2600, 4321};
}

void TstCloudDriveRequest::readFilesRefusesAsTheFirstRefusedEntry()
{
    QFETCH(int, count);
    QFETCH(QList<int>, refused);
    QList<QJsonObject> maps = listing(count);
    maps[refused.first()].insert(u"name"_s, 42);
    for (int i : refused.mid(1))
        maps[i].insert(u"url"_s, true);

    LogCapture log;
    QCOMPARE(QCoro::waitFor(refusalOf(maps)), u"\"name\" must be a string, not a number #0 CloudFileModel.fromMap"_s);
    // One line, the first refused entry's, as reading one by one writes it.
    const QStringList lines = log.lines().filter(u"CloudFileModel.fromMap error"_s);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(u"\"name\" must be a string"_s), qPrintable(lines.first()));
}

BREVANT_TEST_GUILESS_MAIN(TstCloudDriveRequest)
#include "tst_cloud_drive_request.moc"

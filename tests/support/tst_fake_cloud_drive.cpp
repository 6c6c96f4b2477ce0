/*
 * Drives a fake server's cloud drive with the client's own REST calls and checks listing, paging,
 * uploads, deletion, renaming, download, and scripted failures and delays. A fresh fixture and
 * drive are built before a test and torn down after it, so no entries carry over. Tests seed
 * entries straight into the drive for the signed-in user, then ask for them over the network
 * through post(), page() or FileApi. What comes back is read with the client's own model, so a
 * reply the client cannot understand fails here too.
 */
#include "core/api/file_api.h"
#include "core/api/http_error.h"
#include "core/api/http_request.h"
#include "core/models/cloud_file_model.h"
#include "fake_cloud_drive_routes.h"
#include "run_task.h"
#include "test_registry.h"
#include "upload_fixture.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Qt Test keeps table cells by metatype, which addColumn and QFETCH rely on. The macro specialises
// a template, so it has to stay outside the unnamed namespace below.
Q_DECLARE_METATYPE(FakeCloudDriveRoutes::TotalForm)
Q_DECLARE_METATYPE(FakeCloudDriveRoutes::Failure)

namespace {
using Drive = FakeCloudDriveRoutes;

// The route constants are char pointers, while the REST client and the drive's scripting calls are
// given a QString. The conversion reads Latin-1, so a path must not hold characters beyond it.
QString drivePath(const char *path)
{
    return QString::fromLatin1(path);
}
} // namespace

// The fake server's cloud drive, met through the client's own REST client
// over a sealed session, its entries read by the client's model.
class TestFakeCloudDrive : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after every test function, and once per row for
    // tests with a data table.
    void init();
    void cleanup();

    void listsFoldersFirstInPages();
    void totalTakesEachForm_data();
    void totalTakesEachForm();
    void anUploadIntoASubFolderIsListedThereOnly();
    void aKnownDigestMakesANewEntryOverTheStoredBytes();
    void deleteTakesTheEntryAndWhatLiesBelowIntoTheBin();
    void createRenameDownloadAndStats();
    void createFolderRefusesWhatExists();
    void failures_data();
    void failures();
    void aHeldReplyWaitsForRelease();
    void aDelayedReplyWaits();

private:
    // The reply's envelope of a POST through the client's REST client.
    QJsonObject post(const char *path, const QJsonObject &body = {});
    // One page of a folder, read entry by entry with CloudFileModel::fromMap.
    QList<CloudFileModel> page(const QString &folderId, int page, int pageSize, QJsonValue *total = nullptr);
    // The user the fixture's session belongs to, and so the owner of what the tests seed. Usable
    // only between init() and cleanup(), while the fixture exists.
    QString me() const { return m_fixture->issued.session.userId; }

    // Declared before the drive, so that implicit destruction also takes the drive first, in the
    // same order as cleanup().
    std::unique_ptr<UploadFixture> m_fixture;
    std::unique_ptr<FakeCloudDriveRoutes> m_drive;
};

void TestFakeCloudDrive::init()
{
    m_fixture = std::make_unique<UploadFixture>();
    // The drive is built on the fixture's server and file store, so the fixture must exist first
    // and outlive it.
    m_drive = std::make_unique<FakeCloudDriveRoutes>(m_fixture->session.server, m_fixture->files);
    // Passes a plain pointer; ownership stays with m_drive. Without this link, uploads marked for
    // the drive would have no drive to make entries in.
    m_fixture->uploads.setCloudDrive(m_drive.get());
    // Started only once the drive is attached. If this check fails, Qt Test skips the test
    // function.
    QVERIFY(m_fixture->start());
}

void TestFakeCloudDrive::cleanup()
{
    // The drive goes first, while the server and file store it was built on still exist.
    m_drive.reset();
    m_fixture.reset();
}

// Runs the call to its end and returns the reply's envelope. A refusal such as 404 or 409 comes
// back as the envelope's "code", while an HTTP error is thrown as HttpError and passes through to
// the caller. A reply that is not a JSON object gives an empty object, whose "code" reads as 0 and
// so fails a comparison with 200.
QJsonObject TestFakeCloudDrive::post(const char *path, const QJsonObject &body)
{
    const HttpResponse response = runTask(m_fixture->session.api.post(drivePath(path), jsonBody(body)));
    return response.data.toObject();
}

// Pages are numbered from 1. A reply without a "list" reads as an empty page, so an empty result
// alone does not show that the request succeeded.
QList<CloudFileModel> TestFakeCloudDrive::page(const QString &folderId, int number, int pageSize, QJsonValue *total)
{
    const QJsonObject reply =
        post(Drive::kListPath, {{u"folderId"_s, folderId}, {u"page"_s, number}, {u"pageSize"_s, pageSize}});
    const QJsonObject data = reply.value("data"_L1).toObject();
    // Handed over as raw JSON, so the caller can tell the number 3, the text "3" and a missing
    // total apart.
    if (total) *total = data.value("total"_L1);
    QList<CloudFileModel> files;
    for (const QJsonValue &entry : data.value("list"_L1).toArray())
        files.append(CloudFileModel::fromMap(entry.toObject()));
    return files;
}

void TestFakeCloudDrive::listsFoldersFirstInPages()
{
    // 42 files and the 3 folders below make 45 entries, so pages of 20 hold 20, 20 and 5. The
    // folders are added last, yet must be listed first.
    m_drive->addGeneratedEntries(me(), {}, 42);
    for (const QString &name : {u"照片"_s, u"项目资料"_s, u"安装包"_s})
        m_drive->addFolder(me(), name);
    // Another user's drive is not this one's.
    m_drive->addGeneratedEntries(u"u-other"_s, {}, 5);

    QJsonValue total;
    QList<CloudFileModel> all;
    for (int number = 1; number <= 3; ++number) {
        const QList<CloudFileModel> files = page(u"root"_s, number, 20, &total);
        QCOMPARE(files.size(), number < 3 ? 20 : 5);
        QCOMPARE(total, QJsonValue(45));
        all += files;
    }
    // Page 4 would begin after 60 entries, past the 45 there are; it is an empty list and not an
    // error.
    QVERIFY(page(QString(), 4, 20).isEmpty());
    // "" is the root as well as "root".
    QCOMPARE(page(QString(), 1, 20).first().objectId, all.first().objectId);

    QStringList names;
    QSet<QString> ids;
    for (const CloudFileModel &file : all) {
        names.append(file.name);
        // A set, so an entry repeated on two pages would leave fewer than 45 ids.
        ids.insert(file.objectId);
        // The entries were seeded without a parent and are reported under "root".
        QCOMPARE(file.parentId, u"root"_s);
        QCOMPARE(file.createdAt.timeSpec(), Qt::UTC);
    }
    QCOMPARE(ids.size(), 45);
    // The folders follow the code points of their names, not the order they were added in. By
    // pinyin, 项目资料 would come before 照片.
    QCOMPARE(names.mid(0, 3), (QStringList{u"安装包"_s, u"照片"_s, u"项目资料"_s}));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(all[i].type, CloudFileType::folder);
    // Index 3 is the first entry after the three folders. The generated numbers are padded to
    // three digits, so text order is also number order.
    QCOMPARE(names.at(3), u"条目 001.txt"_s);
    QCOMPARE(all.at(3).type, CloudFileType::document);
    QCOMPARE(names.last(), u"条目 042.txt"_s);
}

// The same total of 3 in the forms the drive can send it. A missing key reads as Undefined, which
// QJsonValue keeps distinct from Null.
void TestFakeCloudDrive::totalTakesEachForm_data()
{
    QTest::addColumn<Drive::TotalForm>("form");
    QTest::addColumn<QJsonValue>("total");
    QTest::newRow("number") << Drive::TotalForm::number << QJsonValue(3);
    QTest::newRow("text") << Drive::TotalForm::text << QJsonValue(u"3"_s);
    QTest::newRow("absent") << Drive::TotalForm::absent << QJsonValue(QJsonValue::Undefined);
}

void TestFakeCloudDrive::totalTakesEachForm()
{
    QFETCH(Drive::TotalForm, form);
    QFETCH(QJsonValue, total);
    // Three entries with a page size of 2, so a total that counted just the page would be 2 and
    // fail.
    m_drive->addGeneratedEntries(me(), {}, 3);
    m_drive->setTotalForm(form);
    QJsonValue sent;
    QCOMPARE(page({}, 1, 2, &sent).size(), 2);
    QCOMPARE(sent, total);
}

// An upload takes two calls: requestFileUrl() gets a ticket, and uploadFile() sends the bytes with
// that ticket and its "fileHash". The target folder is given to both.
void TestFakeCloudDrive::anUploadIntoASubFolderIsListedThereOnly()
{
    const QString projects = m_drive->addFolder(me(), u"项目资料"_s);
    const QString drafts = m_drive->addFolder(me(), u"草稿"_s, projects);
    const QByteArray bytes = "a picture's bytes, not a real PNG";

    FileApi &files = m_fixture->fileApi;
    const QJsonObject ticket = runTask(
        files.requestFileUrl(UploadData::fromBytes(bytes), u"image"_s, true, u"image/png"_s, u"封面.png"_s, drafts));
    const std::optional<QJsonObject> stored =
        runTask(files.uploadFile(0, UploadData::fromBytes(bytes), ticket.value("fileHash"_L1).toString(), u"封面.png"_s,
                                 u"image"_s, true, u"thumb/封面.png"_s, ticket, {.parentId = drafts}));
    // Guards the dereference below, since uploadFile() may return no value.
    QVERIFY(stored);

    // The upload's answer is the drive entry, as the client reads it.
    const CloudFileModel entry = CloudFileModel::fromMap(*stored);
    QCOMPARE(entry.name, u"封面.png"_s);
    QCOMPARE(entry.parentId, drafts);
    QCOMPARE(entry.type, CloudFileType::image);
    QCOMPARE(entry.fileSize, qint64(bytes.size()));
    QCOMPARE(entry.thumbnailUrl, u"thumb/封面.png"_s);
    // Looks the bytes up by the entry's URL, which shows that the entry points at what was
    // uploaded.
    QCOMPARE(m_fixture->files.fileBytes(entry.url), bytes);

    const QList<CloudFileModel> inDrafts = page(drafts, 1, 20);
    QCOMPARE(inDrafts.size(), 1);
    QCOMPARE(inDrafts.first().objectId, entry.objectId);
    QCOMPARE(page(projects, 1, 20).size(), 1); // the sub-folder alone
    QCOMPARE(page({}, 1, 20).size(), 1);       // the folder alone

    // An upload for a chat stays out of the drive.
    const QByteArray chatBytes = "sent in a chat";
    // The flag that was true for the drive upload is false here, and no folder is given.
    const QJsonObject chatTicket =
        runTask(files.requestFileUrl(UploadData::fromBytes(chatBytes), u"file"_s, false, u"text/plain"_s, u"a.txt"_s));
    QVERIFY(runTask(files.uploadFile(0, UploadData::fromBytes(chatBytes), chatTicket.value("fileHash"_L1).toString(),
                                     u"a.txt"_s, u"file"_s, false, std::nullopt, chatTicket)));
    // Two folders and the picture; a drive entry for the chat file would make it 4.
    QCOMPARE(m_drive->entries(me()).size(), 3);
}

// The first upload stores the bytes in the root. Asking for a ticket with the same bytes then
// gives a finished entry instead, with its own id, name and folder but the URL of the first.
void TestFakeCloudDrive::aKnownDigestMakesANewEntryOverTheStoredBytes()
{
    const QString photos = m_drive->addFolder(me(), u"照片"_s);
    const QByteArray bytes = "the same bytes twice";
    FileApi &files = m_fixture->fileApi;
    const QJsonObject first =
        runTask(files.requestFileUrl(UploadData::fromBytes(bytes), u"file"_s, true, u"text/plain"_s, u"a.txt"_s));
    const std::optional<QJsonObject> stored =
        runTask(files.uploadFile(0, UploadData::fromBytes(bytes), first.value("fileHash"_L1).toString(), u"a.txt"_s,
                                 u"file"_s, true, std::nullopt, first));
    QVERIFY(stored);

    // Asked again for the photos folder: no ticket, a new entry there over the same bytes.
    const QJsonObject again = runTask(
        files.requestFileUrl(UploadData::fromBytes(bytes), u"file"_s, true, u"text/plain"_s, u"b.txt"_s, photos));
    // Without "formData" there is nothing to upload; the new entry is already in "fileData".
    QVERIFY(!again.contains("formData"_L1));
    const CloudFileModel copy = CloudFileModel::fromMap(again.value("fileData"_L1).toObject());
    QVERIFY(copy.objectId != stored->value("objectId"_L1).toString());
    QCOMPARE(again.value("objectId"_L1).toString(), copy.objectId);
    QCOMPARE(copy.name, u"b.txt"_s);
    QCOMPARE(copy.parentId, photos);
    QCOMPARE(copy.url, stored->value("url"_L1).toString());
    QCOMPARE(page(photos, 1, 20).size(), 1);
    QCOMPARE(page({}, 1, 20).size(), 2); // the folder and the first upload
}

// The tree is projects, drafts inside it and a file inside drafts, with two more files in the
// root. Deleting projects has to reach two levels down.
void TestFakeCloudDrive::deleteTakesTheEntryAndWhatLiesBelowIntoTheBin()
{
    const QString projects = m_drive->addFolder(me(), u"项目资料"_s);
    const QString drafts = m_drive->addFolder(me(), u"草稿"_s, projects);
    m_drive->addFile(me(), u"深处.txt"_s, "deep", drafts);
    const QString loose = m_drive->addFile(me(), u"说明.txt"_s, "loose");
    const QString kept = m_drive->addFile(me(), u"说明二.txt"_s, "kept");

    QCOMPARE(post(Drive::kDeletePath, {{u"fileId"_s, loose}}).value("code"_L1).toInt(), 200);
    QStringList rootIds;
    for (const CloudFileModel &file : page({}, 1, 20))
        rootIds.append(file.objectId);
    // The folder still comes before the file, and the deleted file is gone from the listing.
    QCOMPARE(rootIds, (QStringList{projects, kept}));

    QCOMPARE(post(Drive::kDeletePath, {{u"fileId"_s, projects}}).value("code"_L1).toInt(), 200);
    QCOMPARE(page({}, 1, 20).size(), 1);
    QVERIFY(page(drafts, 1, 20).isEmpty());
    // The loose file, then projects, drafts and the file within drafts: 1 + 3 = 4.
    QCOMPARE(m_drive->recycleBin(me()).size(), 4);
    QCOMPARE(post(Drive::kSearchPath, {{u"keyword"_s, u"深处"_s}}).value("data"_L1).toArray().size(), 0);
    // An entry already in the bin counts as not found, so a second delete is refused.
    QCOMPARE(post(Drive::kDeletePath, {{u"fileId"_s, loose}}).value("code"_L1).toInt(), 404);
}

void TestFakeCloudDrive::createRenameDownloadAndStats()
{
    // 3000 bytes here and 5000 in the pattern file add up to the 8000 of used space checked at the
    // end.
    const QString report = m_drive->addFile(me(), u"季度报告.PDF"_s, QByteArray(3000, 'r'));
    m_drive->addPatternFile(me(), u"安装包.zip"_s, 5000);

    // The name is sent with blanks around it and must come back trimmed.
    const QJsonObject created = post(Drive::kCreateFolderPath, {{u"name"_s, u" 新建 "_s}, {u"parentId"_s, QString()}});
    QCOMPARE(created.value("code"_L1).toInt(), 200);
    const CloudFileModel folder = CloudFileModel::fromMap(created.value("data"_L1).toObject());
    QVERIFY(!folder.objectId.isEmpty());
    QCOMPARE(folder.name, u"新建"_s);
    QVERIFY(folder.isFolder);

    const QJsonObject renamed = post(Drive::kRenamePath, {{u"fileId"_s, report}, {u"newName"_s, u"年度报告.pdf"_s}});
    QCOMPARE(CloudFileModel::fromMap(renamed.value("data"_L1).toObject()).name, u"年度报告.pdf"_s);
    // The search finds the file by its new name, so the rename changed the stored entry and not
    // just the reply.
    QCOMPARE(post(Drive::kSearchPath, {{u"keyword"_s, u"年度"_s}}).value("data"_L1).toArray().size(), 1);
    QCOMPARE(post(Drive::kRenamePath, {{u"fileId"_s, u"cf-none"_s}, {u"newName"_s, u"x"_s}}).value("code"_L1).toInt(),
             404);

    const QString url =
        post(Drive::kDownloadPath, {{u"fileId"_s, report}}).value("data"_L1).toObject().value("url"_L1).toString();
    // Declared before the reply, which is its child object: the reply is then deleted first, and
    // the manager does not delete it a second time.
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(m_fixture->session.api.parseFileURL(url)))));
    QTRY_VERIFY(reply->isFinished());
    QCOMPARE(reply->readAll(), QByteArray(3000, 'r'));
    // A folder has no bytes to download and is refused with 400, not 404.
    QCOMPARE(post(Drive::kDownloadPath, {{u"fileId"_s, folder.objectId}}).value("code"_L1).toInt(), 400);

    const QJsonObject stats = post(Drive::kStatsPath).value("data"_L1).toObject();
    // Folders add nothing to the used space, and renaming the report leaves its 3000 bytes
    // counted.
    QCOMPARE(stats.value("usedSpace"_L1).toInteger(), qint64(8000));
    QVERIFY(stats.value("totalSpace"_L1).toInteger() > 8000);
}

void TestFakeCloudDrive::createFolderRefusesWhatExists()
{
    const QString projects = m_drive->addFolder(me(), u"项目资料"_s);
    const auto create = [this](const QString &name, const QString &parent) {
        return post(Drive::kCreateFolderPath, {{u"name"_s, name}, {u"parentId"_s, parent}}).value("code"_L1).toInt();
    };
    QCOMPARE(create(u"项目资料"_s, QString()), 409);
    QCOMPARE(create(u"项目资料"_s, projects), 200); // the same name one level down
    // Blanks alone leave no name once trimmed, which is a bad request and not a conflict.
    QCOMPARE(create(u"  "_s, QString()), 400);
    QCOMPARE(create(u"x"_s, u"cf-none"_s), 404);
    // From here the drive answers as if the folder existed, even for a name it has never seen.
    m_drive->setFolderExists(true);
    QCOMPARE(create(u"全新"_s, QString()), 409);
    // The first folder and the one of the same name inside it; the four refused calls added
    // nothing.
    QCOMPARE(m_drive->entries(me()).size(), 2);
}

// "null data" is a failure inside a successful HTTP reply, with code 500 in the envelope. "HTTP
// 500" fails the request itself, so no envelope is compared and its code column is unused.
void TestFakeCloudDrive::failures_data()
{
    QTest::addColumn<Drive::Failure>("failure");
    QTest::addColumn<int>("httpStatus"); // 0: the REST client throws
    QTest::addColumn<int>("code");
    QTest::newRow("null data") << Drive::Failure::nullData << 200 << 500;
    QTest::newRow("HTTP 500") << Drive::Failure::httpError << 0 << 0;
    QTest::newRow("none") << Drive::Failure::none << 200 << 200;
}

void TestFakeCloudDrive::failures()
{
    QFETCH(Drive::Failure, failure);
    QFETCH(int, httpStatus);
    QFETCH(int, code);
    m_drive->addGeneratedEntries(me(), {}, 2);
    m_drive->setFailure(drivePath(Drive::kListPath), failure);
    try {
        // Retries are switched off, so that a failing request reaches the drive once, as the count
        // below expects.
        const HttpResponse response = runTask(m_fixture->session.api.post(
            drivePath(Drive::kListPath), jsonBody({{u"folderId"_s, QString()}}), {.maxRetries = 0}));
        QCOMPARE(response.statusCode, httpStatus);
        const QJsonObject envelope = response.data.toObject();
        QCOMPARE(envelope.value("code"_L1).toInt(), code);
        QCOMPARE(envelope.value("data"_L1).isNull(), failure == Drive::Failure::nullData);
    } catch (const HttpError &error) {
        // An exception is right only for the row with status 0. Should that row not throw, the
        // status check in the try block fails instead.
        QCOMPARE(httpStatus, 0);
        QCOMPARE(error.statusCode(), 500);
    }
    QCOMPARE(m_drive->requestCount(drivePath(Drive::kListPath)), 1);
    // Other paths answer as ever.
    QCOMPARE(post(Drive::kStatsPath).value("code"_L1).toInt(), 200);
}

void TestFakeCloudDrive::aHeldReplyWaitsForRelease()
{
    m_drive->addGeneratedEntries(me(), {}, 2);
    m_drive->hold(drivePath(Drive::kListPath));
    std::optional<HttpResponse> answered;
    // Connected to a callback rather than run with runTask(), which would not return while the
    // reply is held.
    QCoro::connect(m_fixture->session.api.post(drivePath(Drive::kListPath), jsonBody({{u"page"_s, 1}})), this,
                   [&answered](const HttpResponse &response) { answered = response; });
    // The count shows that the request has reached the drive, so the missing answer below is due
    // to the hold and not to a request still on its way.
    QTRY_COMPARE(m_drive->requestCount(drivePath(Drive::kListPath)), 1);
    // The held path waits; the others do not.
    QCOMPARE(post(Drive::kStatsPath).value("code"_L1).toInt(), 200);
    QVERIFY(!answered);

    m_drive->release(drivePath(Drive::kListPath));
    QTRY_VERIFY(answered);
    QCOMPARE(answered->data.toObject().value("data"_L1).toObject().value("list"_L1).toArray().size(), 2);
    // Released: later requests are answered at once.
    QCOMPARE(page({}, 1, 20).size(), 2);
}

void TestFakeCloudDrive::aDelayedReplyWaits()
{
    m_drive->setDelay(drivePath(Drive::kSearchPath), 150ms);
    QElapsedTimer clock;
    // Started before the request is sent, so the whole 150 ms falls inside the measured time.
    // Transport adds to it, hence a lower bound only.
    clock.start();
    QCOMPARE(post(Drive::kSearchPath, {{u"keyword"_s, u"x"_s}}).value("code"_L1).toInt(), 200);
    QVERIFY2(clock.elapsed() >= 150, QByteArray::number(clock.elapsed()));
}

BREVANT_TEST_MAIN(TestFakeCloudDrive)

#include "tst_fake_cloud_drive.moc"

/*
 * Puts entries into a fake drive, runs the downloader against them and compares what it returns
 * with the names in the save folder, the stray names and the messages shown. The tests share one
 * fixture, rebuilt for every test function and data row, so files, request counts and messages do
 * not carry over. Control goes from an object id through download(), which turns the drive's entry
 * into a model and waits for the task. Faults are set up after the file is added and before the
 * download starts, because a dropped connection is tied to the entry's key.
 */
#include "drive_operations_fixture.h"
#include "fake_file_routes.h"
#include "features/cloud_drive/cloud_file_downloader.h"
#include "run_task.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

// Drive downloads into the save folder against the fake server: the names a
// server may send never reach outside that folder nor replace a file, a
// dropped connection resumes where it stopped, and a failure leaves nothing.
class TestCloudFileDownload : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void namesLandInTheSaveFolderOrFail_data();
    void namesLandInTheSaveFolderOrFail();
    void aSecondDownloadOfOneNameTakesTheFirstFreeNumber();
    void aDroppedConnectionResumesWithARange();
    void failuresLeaveNothing_data();
    void failuresLeaveNothing();

private:
    bool download(const QString &objectId);

    std::unique_ptr<DriveOperationsFixture> m_fixture;
};

void TestCloudFileDownload::init()
{
    m_fixture = std::make_unique<DriveOperationsFixture>();
    // Qt Test skips the test function when a check in init() fails, so the tests can use the
    // fixture without checking that it started.
    QVERIFY(m_fixture->start());
}

void TestCloudFileDownload::cleanup()
{
    m_fixture.reset();
}

// Runs one download to its end and gives its result. An unknown id also gives false, so a test
// expecting failure must use an id that the drive really holds.
bool TestCloudFileDownload::download(const QString &objectId)
{
    const std::optional<QJsonObject> entry = m_fixture->drive->entry(m_fixture->me(), objectId);
    if (!entry) return false;
    return runTask(m_fixture->downloader->download(m_fixture->page(), CloudFileModel::fromMap(*entry)));
}

void TestCloudFileDownload::namesLandInTheSaveFolderOrFail_data()
{
    QTest::addColumn<QString>("name");
    // Doubles as the expected result: a name here means the download succeeds under it, an empty
    // one means it fails.
    QTest::addColumn<QString>("saved"); // empty: refused

    QTest::newRow("climbing up keeps the last part") << u"../../x.txt"_s << u"x.txt"_s;
    QTest::newRow("an absolute path keeps the last part") << u"/x/y.txt"_s << u"y.txt"_s;
    QTest::newRow("backslashes separate too") << u"a\\..\\b.txt"_s << u"b.txt"_s;
    QTest::newRow("a plain name") << u"季度报告.pdf"_s << u"季度报告.pdf"_s;
    QTest::newRow("only dots up") << u".."_s << QString();
    QTest::newRow("a trailing separator leaves nothing") << u"dir/"_s << QString();
    QTest::newRow("a bell character") << u"ring\a.txt"_s << QString();
    QTest::newRow("a line break") << u"two\nlines.txt"_s << QString();
}

void TestCloudFileDownload::namesLandInTheSaveFolderOrFail()
{
    QFETCH(QString, name);
    QFETCH(QString, saved);
    // The name is part of the content, so reading the file back shows that it came from this row's
    // entry.
    const QByteArray bytes = "drive bytes of " + name.toUtf8();
    const QString id = m_fixture->drive->addFile(m_fixture->me(), name, bytes, {}, {{u"fileType"_s, u"document"_s}});

    QCOMPARE(download(id), !saved.isEmpty());
    // Checked for good and refused names alike: "../../x.txt" must put nothing outside the save
    // folder even though its download succeeds as "x.txt".
    QCOMPARE(m_fixture->strayNames(), QStringList());
    if (saved.isEmpty()) {
        // Refused before anything was asked or written.
        QCOMPARE(m_fixture->savedNames(), QStringList());
        QCOMPARE(m_fixture->drive->requestCount(QString::fromLatin1(FakeCloudDriveRoutes::kDownloadPath)), 0);
        QTRY_COMPARE(m_fixture->messages(), QStringList{u"下载失败: 文件名无效"_s});
        return;
    }
    QCOMPARE(m_fixture->savedNames(), QStringList{saved});
    QFile file(QDir(m_fixture->saveDirectory()).filePath(saved));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
    // The message carries the name as the server sent it, not the one on disk: "../../x.txt" is
    // saved as "x.txt" but reported in full.
    QTRY_COMPARE(m_fixture->messages(), QStringList{u"下载完成: "_s + name});
}

void TestCloudFileDownload::aSecondDownloadOfOneNameTakesTheFirstFreeNumber()
{
    const QString first = m_fixture->drive->addFile(m_fixture->me(), u"a.txt"_s, "first");
    const QString second = m_fixture->drive->addFile(m_fixture->me(), u"a.txt"_s, "second");
    const QString third = m_fixture->drive->addFile(m_fixture->me(), u"a.txt"_s, "third");
    QVERIFY(download(first));
    QVERIFY(download(second));
    // Listed by name and not by time: the space in "a (1).txt" sorts before the dot in "a.txt",
    // though "a.txt" was saved first.
    QCOMPARE(m_fixture->savedNames(), (QStringList{u"a (1).txt"_s, u"a.txt"_s}));

    // A partial file of another download holds its name as well.
    QFile part(QDir(m_fixture->saveDirectory()).filePath(u"a (2).txt.part"_s));
    // Opening for writing is enough to create the empty file. With "a.txt" and "a (1).txt" taken
    // and number 2 held by this partial file, the third download has to move on to 3.
    QVERIFY(part.open(QIODevice::WriteOnly));
    part.close();
    QVERIFY(download(third));
    QVERIFY(m_fixture->savedNames().contains(u"a (3).txt"_s));

    // Two of one name at once part ways.
    QDir(m_fixture->saveDirectory()).removeRecursively();
    // The folder went with its contents, so it is made again; the numbering then starts from a
    // free "a.txt".
    QVERIFY(QDir().mkpath(m_fixture->saveDirectory()));
    int finished = 0;
    const CloudFileModel again = CloudFileModel::fromMap(*m_fixture->drive->entry(m_fixture->me(), second));
    // Neither task is awaited inside the loop, so the second starts without waiting for the first
    // to finish. Both must pick a name while the other may still be writing.
    for (int i = 0; i < 2; ++i) {
        QCoro::connect(m_fixture->downloader->download(m_fixture->page(), again), m_fixture->page(),
                       [&finished](bool) { ++finished; });
    }
    QTRY_COMPARE(finished, 2);
    QCOMPARE(m_fixture->savedNames(), (QStringList{u"a (1).txt"_s, u"a.txt"_s}));
    QFile one(QDir(m_fixture->saveDirectory()).filePath(u"a.txt"_s));
    QVERIFY(one.open(QIODevice::ReadOnly));
    QFile other(QDir(m_fixture->saveDirectory()).filePath(u"a (1).txt"_s));
    QVERIFY(other.open(QIODevice::ReadOnly));
    // Which task got which name is left open. Both files hold the same bytes, so the joined text
    // is the same in either order, and a mixed or cut file would change it.
    QCOMPARE(one.readAll() + other.readAll(), QByteArray("secondsecond"));
}

void TestCloudFileDownload::aDroppedConnectionResumesWithARange()
{
    // 3145745 bytes. The odd 17 keeps the size off a round block boundary, and half of it, rounded
    // down, is 1572872.
    constexpr qint64 kSize = 3 * 1024 * 1024 + 17;
    const QString id = m_fixture->drive->addPatternFile(m_fixture->me(), u"big.bin"_s, kSize);
    // The entry's "url" value is the key under which the file server holds the bytes; both the
    // fault and the request path below are built from it.
    const QString key = m_fixture->drive->entry(m_fixture->me(), id)->value("url"_L1).toString();
    // The connection goes half way through the first answer.
    m_fixture->upload.files.addPatternFile(key, kSize, FakeFileFaults{.dropAfterBytes = kSize / 2});

    QVERIFY(download(id));
    const QList<FakeRequest> gets = m_fixture->upload.session.server.requestsTo(u"/im/v1/file/"_s + key);
    QStringList ranges;
    for (const FakeRequest &request : gets)
        if (request.method == "GET"_L1) ranges.append(request.header("Range"));
    // On a slow machine Qt's HTTP stack may send the first request again
    // by itself when the connection closes early; the client's own retry
    // comes last and asks for a range.
    QVERIFY2(ranges.size() >= 2, qPrintable(ranges.join(u", "_s)));
    // The first request has no Range header, which reads as an empty string here.
    QCOMPARE(ranges.first(), QString());
    // The retry asks for the rest of what was kept. That is the half the
    // server sent, less what was still in the network stack's buffers when
    // the connection went (a busy machine may leave some unread).
    static const QRegularExpression rest(u"^bytes=(\\d+)-$"_s);
    const QRegularExpressionMatch match = rest.match(ranges.last());
    QVERIFY2(match.hasMatch(), qPrintable(ranges.last()));
    const qint64 resumedAt = match.captured(1).toLongLong();
    // Zero would mean starting over, and more than 1572872 would skip bytes the server had not
    // sent before the drop.
    QVERIFY2(resumedAt > 0 && resumedAt <= kSize / 2, qPrintable(ranges.last()));

    QFile saved(QDir(m_fixture->saveDirectory()).filePath(u"big.bin"_s));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // Hashing the whole file covers the seam between the two answers: a byte repeated or lost at
    // the resume point changes the digest. It also keeps a failure message short, where comparing
    // the bytes would not.
    QCryptographicHash ours(QCryptographicHash::Sha256);
    QVERIFY(ours.addData(&saved));
    QCOMPARE(ours.result().toHex(),
             QCryptographicHash::hash(FakeFileRoutes::patternBytes(0, kSize), QCryptographicHash::Sha256).toHex());
    // Also shows that no partial file stays beside the finished one.
    QCOMPARE(m_fixture->savedNames(), QStringList{u"big.bin"_s});
}

void TestCloudFileDownload::failuresLeaveNothing_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("the file's server fails every attempt") << u"files"_s;
    QTest::newRow("the download request is refused (code 500)") << u"refused"_s;
    QTest::newRow("the answer has no address") << u"noUrl"_s;
}

void TestCloudFileDownload::failuresLeaveNothing()
{
    QFETCH(QString, failure);
    // The size is 262144 bytes. Even if each of the 100 cut answers below added 1000 new bytes,
    // that would make only 100000, so the file cannot be completed by resuming through the drops.
    const QString id = m_fixture->drive->addPatternFile(m_fixture->me(), u"gone.bin"_s, 256 * 1024);
    const QString key = m_fixture->drive->entry(m_fixture->me(), id)->value("url"_L1).toString();
    const QString downloadPath = QString::fromLatin1(FakeCloudDriveRoutes::kDownloadPath);
    if (failure == "files"_L1) {
        // Bytes arrive, then the connection goes, every time.
        m_fixture->upload.files.addPatternFile(key, 256 * 1024,
                                               FakeFileFaults{.dropAfterBytes = 1000, .dropTimes = 100});
    } else if (failure == "refused"_L1) {
        m_fixture->drive->setFailure(downloadPath, FakeCloudDriveRoutes::Failure::nullData);
    } else {
        // The envelope reports success but its data object is empty, so the downloader has to
        // notice the absent address itself.
        m_fixture->upload.session.server.on(u"POST"_s, u"/im/v1/"_s + downloadPath,
                                            FakeResponse::envelope(200, u"success"_s, QJsonObject{}));
    }

    QVERIFY(!download(id));
    QCOMPARE(m_fixture->savedNames(), QStringList());
    QCOMPARE(m_fixture->strayNames(), QStringList());
    // A plain failure text without a reason, unlike the refused names above. It is polled for, as
    // the message may appear after the task has ended.
    QTRY_COMPARE(m_fixture->messages(), QStringList{u"下载失败"_s});
}

// The moc file is included below because the Q_OBJECT class is declared in this .cpp and not in a
// header.
BREVANT_TEST_MAIN(TestCloudFileDownload)
#include "tst_cloud_file_download.moc"

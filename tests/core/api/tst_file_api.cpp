/*
 * Runs the ticket request and the upload of FileApi against a fake server that is set up anew for
 * each test. A test first asks for a ticket with requestFileUrl, then hands that ticket and its
 * digest to uploadFile, and last checks what the server recorded, what came back and what was
 * logged. The two calls fail differently: a failed ticket request throws an ApiError, while a
 * failed upload gives an empty optional and leaves its reason in the log. The same byte pattern
 * serves as file on disk, as data in memory and as source of the expected digest, so the results
 * can be compared across tests.
 */
#include "api_error_text.h"
#include "core/api/api_reply.h"
#include "core/api/download_cancel_token.h"
#include "core/api/file_api.h"
#include "core/models/mfile.h"
#include "core/services/auth_manager.h"
#include "log_capture.h"
#include "run_task.h"
#include "test_registry.h"
#include "upload_fixture.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Longer than one piece of every streamed read (256 KiB), and of no round size.
constexpr qint64 kFileApiContentBytes = 700'001;
// The failure tests count this log line to learn how many times the handling of an expired session
// ran. It has to match the logged text exactly, or the rows that expect one handling fail.
const auto kExpiredHandlerLine = u"[AuthManager] No context available"_s;

// Text parts of a form in order: name and value.
using FormFields = QList<std::pair<QString, QString>>;

// Gives the same bytes on every call, so data built in one place matches a digest or stored file
// from another. Read at 256 KiB a piece, the 700001 bytes make two full pieces and a last one of
// 175713.
QByteArray uploadContent()
{
    return FakeFileRoutes::patternBytes(0, kFileApiContentBytes);
}

// The digest is lower-case hex, as toHex writes it. The comparisons with fileHash are
// case-sensitive, so upper-case digits would not match.
QString md5Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Counts lines, not occurrences: a line that holds the text twice adds one. The callers need the
// number and not just a yes, since a second handling of the same expiry has to fail the test.
int countLines(const LogCapture &log, const QString &text)
{
    int count = 0;
    for (const auto &line : log.lines())
        if (line.contains(text)) ++count;
    return count;
}
} // namespace

// The two upload requests against the fake server over a sealed session: what
// the digest request and the form carry, what the server stores, and how
// failures end.
class TestFileApi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void uploadLimitsDefaultToTenMinutes();
    void ticketRequestDescribesTheData_data();
    void ticketRequestDescribesTheData();
    void dataOfNoKnownKindIsNotSent();
    void uploadSendsTheTicketForm_data();
    void uploadSendsTheTicketForm();
    void sameBytesAreNotSentTwice();
    void aCancelledUploadIsNotSent();
    void failedUploadsGiveNone_data();
    void failedUploadsGiveNone();
    void ticketFailuresReachTheCaller_data();
    void ticketFailuresReachTheCaller();
    void answersToAnEarlierSessionTouchNothing_data();
    void answersToAnEarlierSessionTouchNothing();
    void uploadWaitsWithinItsOwnLimit();

private:
    UploadData dataOf(const QString &kind) const;
    QJsonObject requestTicket(const UploadData &data);
    QCoro::Task<std::optional<QJsonObject>> upload(UploadData data, QJsonObject ticket, UploadFileOptions options = {});

    QTemporaryDir m_dir;
    std::unique_ptr<UploadFixture> m_fixture;
};

// Writes the file once for all tests, which then just read it. The QFile closes when this function
// returns, so the content is flushed to disk before the first test opens it.
void TestFileApi::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QFile file(m_dir.filePath(u"报告.pdf"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(uploadContent()), kFileApiContentBytes);
}

// A new fixture for each test starts the recorded requests, uploads and faults from nothing, which
// the exact request counts below rely on.
void TestFileApi::init()
{
    m_fixture = std::make_unique<UploadFixture>();
    QVERIFY(m_fixture->start());
}

void TestFileApi::cleanup()
{
    // The handler is static and so outlives the test that set it, while one test's handler
    // captures a local counter by reference. It is cleared before the fixture goes, so nothing
    // that happens during the teardown can call into a finished test.
    ApiReply::setUnauthorizedHandler({});
    m_fixture.reset();
}

// Turns a row's text into upload data, so that the tables can name the source in plain strings.
// The kinds with bytes or an existing path carry the same content and thus the same digest. The
// path of "missing file" is never created, and the last kind has a name but nothing to read. An
// unknown text aborts the run through qFatal, which is why no return follows.
UploadData TestFileApi::dataOf(const QString &kind) const
{
    const QString path = m_dir.filePath(u"报告.pdf"_s);
    if (kind == u"bytes") return UploadData::fromBytes(uploadContent());
    if (kind == u"file") return UploadData::fromFile(path);
    if (kind == u"picked file read already")
        return UploadData::fromMFile(MFile{.fileName = u"a.pdf"_s, .bytes = uploadContent()});
    if (kind == u"picked file") return UploadData::fromMFile(MFile{.path = path, .fileName = u"a.pdf"_s});
    if (kind == u"missing file") return UploadData::fromFile(m_dir.filePath(u"gone.pdf"_s));
    if (kind == u"picked file without path or bytes") return UploadData::fromMFile(MFile{.fileName = u"a.pdf"_s});
    qFatal("unknown data kind");
}

// Runs the request to its end with fixed arguments, for tests where just the data matters. The
// type, mime type and name agree with what upload() sends afterwards.
QJsonObject TestFileApi::requestTicket(const UploadData &data)
{
    return runTask(m_fixture->fileApi.requestFileUrl(data, u"file"_s, false, u"pdf"_s, u"报告.pdf"_s));
}

// Starts an upload with the digest the ticket brought along and hands back the task, which the
// caller has to run or await. A ticket without fileHash yields an empty digest here.
QCoro::Task<std::optional<QJsonObject>> TestFileApi::upload(UploadData data, QJsonObject ticket,
                                                            UploadFileOptions options)
{
    // Read before the call below, because the ticket is moved there and the order in which
    // arguments are evaluated is not fixed.
    const QString hash = ticket.value(u"fileHash"_s).toString();
    return m_fixture->fileApi.uploadFile(0, std::move(data), hash, u"报告.pdf"_s, u"file"_s, false, std::nullopt,
                                         std::move(ticket), std::move(options));
}

void TestFileApi::uploadLimitsDefaultToTenMinutes()
{
    const FileApiTimings timings;
    QCOMPARE(timings.uploadSendTimeout, 600s);
    QCOMPARE(timings.uploadReceiveTimeout, 600s);
}

void TestFileApi::ticketRequestDescribesTheData_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fileType");
    QTest::addColumn<bool>("isCloudDrive");
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("parentId");
    // False for rows whose data gives no bytes to hash. The request then still goes out, without a
    // fileHash field.
    QTest::addColumn<bool>("hashed");

    QTest::newRow("bytes: no name, no folder")
        << u"bytes"_s << u"image"_s << false << u"png"_s << QString() << QString() << true;
    QTest::newRow("file read in pieces, named, in a cloud folder")
        << u"file"_s << u"file"_s << true << u"application/pdf"_s << u"报告.pdf"_s << u"folder-7"_s << true;
    QTest::newRow("picked file read already")
        << u"picked file read already"_s << u"file"_s << false << u"pdf"_s << u"a.pdf"_s << QString() << true;
    QTest::newRow("picked file by its path")
        << u"picked file"_s << u"crm_visit"_s << false << u"application/pdf"_s << u"a.pdf"_s << QString() << true;
    QTest::newRow("file that cannot be read: sent without digest")
        << u"missing file"_s << u"video"_s << false << u"mp4"_s << u"gone.mp4"_s << QString() << false;
    QTest::newRow("no known kind: sent without digest")
        << u"picked file without path or bytes"_s << u"file"_s << false << u"pdf"_s << u"a.pdf"_s << QString() << false;
}

void TestFileApi::ticketRequestDescribesTheData()
{
    QFETCH(QString, kind);
    QFETCH(QString, fileType);
    QFETCH(bool, isCloudDrive);
    QFETCH(QString, mimeType);
    QFETCH(QString, fileName);
    QFETCH(QString, parentId);
    QFETCH(bool, hashed);
    auto &f = *m_fixture;

    LogCapture log;
    const QJsonObject ticket =
        runTask(f.fileApi.requestFileUrl(dataOf(kind), fileType, isCloudDrive, mimeType, fileName, parentId));

    // The whole body is compared, so an empty name or folder has to be left out altogether;
    // sending it as an empty string would fail the test, as would an extra field.
    QJsonObject expected{{u"fileType"_s, fileType}, {u"mimeType"_s, mimeType}, {u"isCloudDrive"_s, isCloudDrive}};
    if (!fileName.isEmpty()) expected.insert(u"fileName"_s, fileName);
    if (!parentId.isEmpty()) expected.insert(u"parentId"_s, parentId);
    const QString hash = hashed ? md5Of(uploadContent()) : QString();
    if (hashed) expected.insert(u"fileHash"_s, hash);

    const QList<FakeRequest> requests = f.session.server.requestsTo(u"file/requestFileUrl"_s);
    QCOMPARE(requests.size(), 1);
    QVERIFY2(requests.first().decryptedBody, qPrintable(requests.first().decryptError)); // sealed like any JSON
    QCOMPARE(requests.first().json(), QJsonValue(expected));

    // Without a digest the ticket still has to hold fileHash as an empty string. A missing key
    // would be an undefined value, which does not equal the empty string built from QString().
    QCOMPARE(ticket.value(u"fileHash"_s), QJsonValue(hash));
    // The storage key begins with the file type as its folder, for example "image/" for the first
    // row.
    QVERIFY2(ticket.value(u"formData"_s)[u"key"_s].toString().startsWith(fileType + u'/'),
             qPrintable(ticket.value(u"formData"_s)[u"key"_s].toString()));
    // A file that cannot be read logs the failed hashing, whereas data of no known kind goes
    // without a digest and without this line.
    QCOMPARE(log.contains(u"计算文件哈希值失败: "_s), kind == u"missing file");
}

// The ticket is granted even for data with nothing to read, so it is the upload itself that has to
// stop, before a request is made.
void TestFileApi::dataOfNoKnownKindIsNotSent()
{
    auto &f = *m_fixture;
    const UploadData nothing = dataOf(u"picked file without path or bytes"_s);
    const QJsonObject ticket = requestTicket(nothing);

    LogCapture log;
    QCOMPARE(runTask(upload(nothing, ticket)), std::nullopt);
    QVERIFY2(log.contains(u"uploadFile error: Unsupported file type"_s), qPrintable(log.joined()));
    QVERIFY(f.session.server.requestsTo(u"file/upload"_s).isEmpty());
}

void TestFileApi::uploadSendsTheTicketForm_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("duration");
    QTest::addColumn<std::optional<QString>>("thumbnail");
    QTest::addColumn<bool>("isCloudDrive");
    // An empty value leaves the option untouched in the test, so that the default of
    // UploadFileOptions is what gets checked. The first row expects it to arrive as "false".
    QTest::addColumn<std::optional<bool>>("thumbnailOnly");
    QTest::addColumn<QString>("parentId");
    // Text parts in order; "<token>" and "<key>" stand for the ticket's.
    QTest::addColumn<FormFields>("fields");

    // Both rows expect this one digest, since memory and disk hold the same bytes.
    const QString hash = md5Of(uploadContent());
    QTest::newRow("bytes, everything left out: thumbnailOnly false, no folder")
        << u"bytes"_s << 0 << std::optional<QString>() << false << std::optional<bool>() << QString()
        << FormFields{{u"fileType"_s, u"file"_s},      {u"token"_s, u"<token>"_s}, {u"key"_s, u"<key>"_s},
                      {u"fileHash"_s, hash},           {u"duration"_s, u"0"_s},    {u"isCloudDrive"_s, u"false"_s},
                      {u"thumbnailOnly"_s, u"false"_s}};
    QTest::newRow("file streamed from disk with everything given")
        << u"file"_s << 12 << std::optional(u"image_thumbnail/2024/05/t.jpeg"_s) << true << std::optional(true)
        << u"folder-7"_s
        << FormFields{{u"fileType"_s, u"file"_s},     {u"token"_s, u"<token>"_s},
                      {u"key"_s, u"<key>"_s},         {u"fileHash"_s, hash},
                      {u"duration"_s, u"12"_s},       {u"thumbnail"_s, u"image_thumbnail/2024/05/t.jpeg"_s},
                      {u"isCloudDrive"_s, u"true"_s}, {u"thumbnailOnly"_s, u"true"_s},
                      {u"folderId"_s, u"folder-7"_s}};
}

void TestFileApi::uploadSendsTheTicketForm()
{
    QFETCH(QString, kind);
    QFETCH(int, duration);
    QFETCH(std::optional<QString>, thumbnail);
    QFETCH(bool, isCloudDrive);
    QFETCH(std::optional<bool>, thumbnailOnly);
    QFETCH(QString, parentId);
    QFETCH(FormFields, fields);
    auto &f = *m_fixture;

    const UploadData data = dataOf(kind);
    const QJsonObject ticket =
        runTask(f.fileApi.requestFileUrl(data, u"file"_s, isCloudDrive, u"pdf"_s, u"报告.pdf"_s, parentId));
    const QString token = ticket[u"formData"_s][u"token"_s].toString();
    const QString key = ticket[u"formData"_s][u"key"_s].toString();
    // The token and key are known once the server has issued the ticket, so the placeholders are
    // filled in here. QFETCH made a local copy of the row, which may be changed freely.
    for (auto &[name, value] : fields) {
        if (value == u"<token>") value = token;
        if (value == u"<key>") value = key;
    }

    UploadFileOptions options{.parentId = parentId};
    if (thumbnailOnly) options.thumbnailOnly = *thumbnailOnly;
    // Starting at -1 makes the check at the end fail if progress is never reported, as -1 is not
    // above 700001.
    qint64 lastSent = -1;
    qint64 lastTotal = -1;
    // Captures locals by reference, which holds because runTask returns after the upload has
    // ended, while they are still alive.
    options.onSendProgress = [&](qint64 sent, qint64 total) {
        lastSent = sent;
        lastTotal = total;
    };
    const auto stored = runTask(f.fileApi.uploadFile(duration, data, ticket[u"fileHash"_s].toString(), u"报告.pdf"_s,
                                                     u"file"_s, isCloudDrive, thumbnail, ticket, std::move(options)));

    QCOMPARE(f.uploads.uploads().size(), 1);
    const auto &received = f.uploads.uploads().first();
    QCOMPARE(received.refusal, QString());
    // Compares lists, so the order of the text parts counts as well as their values. A thumbnail
    // or folder that was not given must have no part at all, as in the first row.
    QCOMPARE(received.fields, fields);
    // The file part closes the form, after the text parts that describe it.
    QCOMPARE(received.partNames.last(), u"file"_s);
    QCOMPARE(received.fileName, u"报告.pdf"_s);
    QCOMPARE(received.fileContentType, u"application/octet-stream"_s);
    QVERIFY(!received.markedEncrypted); // a form is never sealed
    QVERIFY(!f.session.server.requestsTo(u"file/upload"_s).first().hasHeader("X-Encrypted"));

    QCOMPARE(received.storedKey, key);
    QVERIFY(f.files.fileBytes(key) == uploadContent());
    QVERIFY(stored);
    // The returned record names the stored object by its key from the ticket, so url equals the
    // key and not a full address.
    QCOMPARE(stored->value(u"url"_s).toString(), key);
    QCOMPARE(stored->value(u"fileSize"_s).toInteger(), kFileApiContentBytes);
    // Progress ends at the whole body: the file and the form around it.
    QVERIFY2(lastTotal > kFileApiContentBytes && lastSent == lastTotal,
             qPrintable(u"%1 of %2"_s.arg(lastSent).arg(lastTotal)));
}

// A transfer cancelled before it starts never reaches the wire, nor is it retried.
void TestFileApi::aCancelledUploadIsNotSent()
{
    auto &f = *m_fixture;
    const QJsonObject ticket = requestTicket(dataOf(u"file"_s));
    auto token = std::make_shared<DownloadCancelToken>();
    // Cancelled before the upload starts, so the check of the token has to come ahead of the first
    // request. The ticket was fetched earlier and is not affected.
    token->cancel();
    LogCapture log;
    const auto stored = runTask(upload(dataOf(u"file"_s), ticket, {.cancelToken = token}));
    QCOMPARE(stored, std::nullopt);
    QVERIFY(f.session.server.requestsTo(u"file/upload"_s).isEmpty());
    QVERIFY2(log.contains(u"uploadFile error: "_s), qPrintable(log.joined()));
}

// The first upload comes from disk and the second ticket request from memory, which shows that the
// digest of the bytes decides and not their source.
void TestFileApi::sameBytesAreNotSentTwice()
{
    auto &f = *m_fixture;
    const QJsonObject first = requestTicket(dataOf(u"file"_s));
    const auto stored = runTask(upload(dataOf(u"file"_s), first));
    QVERIFY(stored);

    // The same bytes, now from memory: the server knows the digest.
    const QJsonObject again = requestTicket(dataOf(u"bytes"_s));
    // No formData means that there is no token or key to upload with. The answer describes the
    // stored object instead, and its url is the key of the first ticket.
    QVERIFY(!again.contains(u"formData"_s));
    QCOMPARE(again.value(u"objectId"_s), stored->value(u"objectId"_s));
    QCOMPARE(again.value(u"url"_s), first[u"formData"_s][u"key"_s]);

    // A caller that uploads anyway gets the stored record without a request.
    const auto known = runTask(upload(dataOf(u"bytes"_s), again));
    QCOMPARE(known, std::optional(*stored));
    // The one request is the first upload; the second call was answered from the ticket alone.
    QCOMPARE(f.session.server.requestsTo(u"file/upload"_s).size(), 1);
}

void TestFileApi::failedUploadsGiveNone_data()
{
    QTest::addColumn<std::optional<FakeUploadRoutes::Fault>>("fault");
    QTest::addColumn<bool>("reuseTicket");
    QTest::addColumn<QString>("logged");
    // How many times the session handling has to run, 0 or 1. A value above 0 also means that the
    // session token must be gone afterwards.
    QTest::addColumn<int>("expiredHandlings");

    using Fault = FakeUploadRoutes::Fault;
    QTest::newRow("envelope 401: the session handling starts once")
        << std::optional(Fault{.code = 401, .message = u"登录已过期"_s}) << false << u"uploadFile error: 登录已过期"_s
        << 1;
    QTest::newRow("code 500 without message: the call's own text")
        << std::optional(Fault{.code = 500}) << false << u"uploadFile error: 上传失败"_s << 0;
    // No fault is set here. The test uploads once with success, and the server then refuses the
    // same ticket the second time.
    QTest::newRow("a ticket used already")
        << std::optional<Fault>() << true << u"uploadFile error: 上传凭证无效"_s << 0;
}

// Whatever the reason, the caller sees an empty optional, so the log line is what tells the rows
// apart. A 401 in the envelope also has to start the session handling, and the other failures must
// leave the session alone.
void TestFileApi::failedUploadsGiveNone()
{
    QFETCH(std::optional<FakeUploadRoutes::Fault>, fault);
    QFETCH(bool, reuseTicket);
    QFETCH(QString, logged);
    QFETCH(int, expiredHandlings);
    auto &f = *m_fixture;
    AuthManager manager(f.session.api);
    manager.installUnauthorizedHandler();

    const QJsonObject ticket = requestTicket(dataOf(u"bytes"_s));
    // Spends the ticket before the log capture begins, so the lines checked below come from the
    // second upload.
    if (reuseTicket) QVERIFY(runTask(upload(dataOf(u"bytes"_s), ticket)));
    f.uploads.setUploadFault(fault);

    LogCapture log;
    QCOMPARE(runTask(upload(dataOf(u"bytes"_s), ticket)), std::nullopt);
    QVERIFY2(log.contains(logged), qPrintable(log.joined()));
    // The handling may still be going on when the upload's task has ended. Waiting for it keeps
    // the line count and the token check from running too early.
    QTRY_VERIFY(!manager.isHandling());
    QCOMPARE(countLines(log, kExpiredHandlerLine), expiredHandlings);
    // For the 401 row 1 > 0 is true and the token must be empty; for the rows with 0 it must still
    // be there.
    QCOMPARE(f.session.api.token().isEmpty(), expiredHandlings > 0);
}

void TestFileApi::ticketFailuresReachTheCaller_data()
{
    QTest::addColumn<FakeUploadRoutes::Fault>("fault");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("expiredHandlings");

    QTest::newRow("code 500 without message: the call's own text")
        << FakeUploadRoutes::Fault{.code = 500} << u"获取失败"_s << 0;
    QTest::newRow("the server's text") << FakeUploadRoutes::Fault{.code = 400, .message = u"文件类型不支持"_s}
                                       << u"文件类型不支持"_s << 0;
    QTest::newRow("envelope 401") << FakeUploadRoutes::Fault{.code = 401, .message = u"登录已过期"_s} << u"登录已过期"_s
                                  << 1;
}

// Unlike the upload, the ticket request throws, so the error text is compared directly. The
// server's message is passed on where it has one, and the call's own text stands in where it has
// none.
void TestFileApi::ticketFailuresReachTheCaller()
{
    QFETCH(FakeUploadRoutes::Fault, fault);
    QFETCH(QString, error);
    QFETCH(int, expiredHandlings);
    auto &f = *m_fixture;
    AuthManager manager(f.session.api);
    manager.installUnauthorizedHandler();
    // Set before the request, since here the ticket itself is refused and no upload follows.
    f.uploads.setTicketFault(fault);

    LogCapture log;
    QCOMPARE(apiErrorText(f.fileApi.requestFileUrl(dataOf(u"bytes"_s), u"image"_s, false, u"png"_s)), error);
    QTRY_VERIFY(!manager.isHandling());
    QCOMPARE(countLines(log, kExpiredHandlerLine), expiredHandlings);
}

void TestFileApi::answersToAnEarlierSessionTouchNothing_data()
{
    QTest::addColumn<bool>("duringTicket");

    QTest::newRow("digest request") << true;
    QTest::newRow("upload") << false;
}

// A late 401 belongs to the session that sent the request. If it were applied to the session
// current at that moment, the user who has just signed in would be signed out.
void TestFileApi::answersToAnEarlierSessionTouchNothing()
{
    QFETCH(bool, duringTicket);
    auto &f = *m_fixture;
    int handlings = 0;
    // A plain counter replaces the AuthManager here, so the test sees whether the handler was
    // called at all.
    ApiReply::setUnauthorizedHandler([&handlings] { ++handlings; });
    const QJsonObject ticket = requestTicket(dataOf(u"bytes"_s));
    // Drops the ticket request just made, so that a count of 1 further down means the call under
    // test has arrived.
    f.session.server.clearRequests();

    // The server turns the first session away, slowly; meanwhile another user signs in.
    const FakeUploadRoutes::Fault refusal{.code = 401, .message = u"登录已过期"_s, .delay = 300ms};
    if (duringTicket)
        f.uploads.setTicketFault(refusal);
    else
        f.uploads.setUploadFault(refusal);
    // Starts out holding an empty object, so that an empty optional at the end proves the upload
    // assigned it.
    std::optional<QJsonObject> stored = QJsonObject{};
    QString ticketError;
    bool done = false;
    // The coroutine reaches its captures through this lambda object, which therefore has to stay
    // alive until done is set. Calling a temporary lambda instead would leave the references
    // dangling after the first suspension.
    auto body = [&]() -> QCoro::Task<> {
        if (duringTicket) {
            try {
                co_await f.fileApi.requestFileUrl(dataOf(u"bytes"_s), u"image"_s, false, u"png"_s);
            } catch (const ApiError &error) {
                ticketError = error.message();
            }
        } else {
            stored = co_await upload(dataOf(u"bytes"_s), ticket);
        }
        done = true;
    };
    // The task runs at once up to its first suspension and goes on while the QTRY macros spin the
    // event loop. It is not awaited here, because the session has to change while it is pending.
    auto call = body();
    // The request must have reached the server under the first session before the token changes.
    // Otherwise it might go out under the new one and the test would prove nothing. The 300 ms
    // delay leaves time for the switch.
    QTRY_COMPARE(f.session.server.requests().size(), 1);
    const auto next = f.session.routes.issueSession(u"u-lilei"_s, SessionFixture::deviceInfo());
    runTask(f.session.api.setToken(next.session.token, u"u-lilei"_s, next.session.deviceKey));
    QTRY_VERIFY(done);

    // The caller gets the call's own text and not the server's message about an expired login,
    // which would be untrue for the new session.
    if (duringTicket)
        QCOMPARE(ticketError, u"获取失败"_s);
    else
        QCOMPARE(stored, std::nullopt);
    QCOMPARE(handlings, 0);
    // The new user's token survives the old session's refusal.
    QCOMPARE(f.session.api.token(), next.session.token);
}

void TestFileApi::uploadWaitsWithinItsOwnLimit()
{
    // The REST client would wait 2 s for these answers; the upload's own limit is shorter here.
    UploadFixture f(FileApiTimings{.uploadSendTimeout = 1s, .uploadReceiveTimeout = 200ms});
    QVERIFY(f.start());
    const QJsonObject ticket =
        runTask(f.fileApi.requestFileUrl(dataOf(u"bytes"_s), u"file"_s, false, u"pdf"_s, u"报告.pdf"_s));
    // Set after the ticket was fetched and for the upload route alone.
    f.uploads.setUploadFault(FakeUploadRoutes::Fault{.code = 500, .delay = 1s});

    LogCapture log;
    const auto stored = runTask(f.fileApi.uploadFile(0, dataOf(u"bytes"_s), ticket[u"fileHash"_s].toString(),
                                                     u"报告.pdf"_s, u"file"_s, false, std::nullopt, ticket));
    QCOMPARE(stored, std::nullopt);
    // The text proves which limit ended the call. Had the upload waited the full second, the code
    // 500 would have arrived and been logged as a failed upload instead.
    QVERIFY2(log.contains(u"uploadFile error: HttpError [receive timeout]"_s), qPrintable(log.joined()));
}

BREVANT_TEST_GUILESS_MAIN(TestFileApi)
#include "tst_file_api.moc"

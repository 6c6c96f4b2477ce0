/*
 * Sends media files through the real chat store and media service to a fake server, then compares
 * what that server recorded with what the store and the cache folders hold. The usual path is
 * block check, first cache copy, upload ticket, thumbnail and file upload, message frame,
 * acknowledgement, and last the move of the copy to its final place. Each test arranges replies,
 * faults, delays or recorders first, because a send starts working as soon as it is called, and
 * then waits for its task with runTask. Some tests skip that path and call the service's own steps
 * directly: progress reports, the cache copy and the final cache path. The server, store and
 * services live in a fixture built anew for each run, while the source files are written once and
 * shared.
 */
#include "core/api/contact_api.h"
#include "core/api/file_api.h"
#include "core/models/cache_file_type.h"
#include "core/models/message_model.h"
#include "core/services/file_manager.h"
#include "core/services/media_service.h"
#include "core/services/thumbnail_service.h"
#include "core/utils/clock.h"
#include "core/utils/md5_digest.h"
#include "fake_contact_routes.h"
#include "fake_file_revealer.h"
#include "fake_file_routes.h"
#include "fake_upload_routes.h"
#include "features/chat/audio_recorder_service.h"
#include "features/chat/media_message_service.h"
#include "features/chat/message_transfer_progress.h"
#include "features/contacts/contact_provider.h"
#include "log_capture.h"
#include "media_pictures.h"
#include "message_service_fixture.h"
#include "navigator_scene.h"
#include "qml_scene.h"
#include "run_task.h"
#include "scoped_clock.h"
#include "snack_bar_recorder.h"
#include "sound_files.h"
#include "test_registry.h"
#include "test_settings.h"
#include "video_files.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Request paths the tests look up in the server's record. Waiting until one of them has arrived
// tells how far a running send has come.
const QString kUploadPath = u"file/upload"_s;
const QString kTicketPath = u"file/requestFileUrl"_s;
const QString kBlockStatusPath = QString::fromLatin1(FakeContactRoutes::kBlockStatusPath);

// The fixed seed gives the same bytes on each run. Whole 32-bit words are filled, so the size must
// be a multiple of four: with 10, only 8 bytes would be set and the last two left uninitialized.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / qsizetype(sizeof(quint32)));
    return bytes;
}

// Replaces a file that exists, but creates no folders: the parent must be there or the result is
// false. A short write counts as a failure too.
bool writeMediaFixture(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that can't be opened reads as empty, so comparing the result with bytes that aren't empty
// also proves that the file exists.
QByteArray readMediaFixture(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Ascending order, to match the expected key lists, which the data rows write alphabetically.
QStringList sortedKeys(const QJsonObject &object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

// Finds the cache type whose name equals the message kind. A kind that no type is named after
// falls back to the plain file type.
CacheFileType cacheTypeOfKind(const QString &kind)
{
    for (const CacheFileType::Value type : CacheFileType::values())
        if (CacheFileType(type).name() == kind) return type;
    return CacheFileType::file;
}

// The first copies ("sent_...") still in a cache folder's month folders.
QStringList sentCopies(const QString &cacheFolder)
{
    // Looks exactly one level down: "2026-03/sent_temp_1_k.png" is found, while a final path such
    // as "2026/03/k.png" lies deeper and isn't listed. A cache folder that doesn't exist gives an
    // empty list.
    QStringList copies;
    for (const QString &month : QDir(cacheFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        copies += QDir(cacheFolder + u'/' + month).entryList({u"sent_*"_s}, QDir::Files);
    return copies;
}

} // namespace

// In a named namespace: the test class, outside any anonymous namespace, holds these.
namespace MediaMessageSendingTest {
// The chat store sending over a real socket to the fake server, with the
// server's upload and contact routes, and the media service over the real
// file, thumbnail, duration and contact services wired to that server.
struct MediaSendingFixture : ChatSendingFixture
{
    // Long enough for a round trip on a loaded machine.
    bool start(std::chrono::milliseconds acknowledgementTimeout = 2s)
    {
        // The timeout has to be set before the base fixture starts, as the timings are handed over
        // there. A test that needs another one must build a new fixture.
        ChatProviderTimings timings;
        timings.messages.acknowledgementTimeout = acknowledgementTimeout;
        if (!documents.isValid() || !ChatSendingFixture::start(timings)) return false;
        QJsonObject chat = FakeChatRoutes::conversationRecord(u"c_peer"_s, conversationId(), now());
        // This is a copy of the nested object, so the changed one has to be inserted back into the
        // record or the type would be lost.
        QJsonObject info = chat.value("info"_L1).toObject();
        info.insert(u"type"_s, u"single"_s);
        chat.insert(u"info"_s, info);
        routes.addConversation(chat);
        // The conversation is loaded into the store before the connection opens, so it is already
        // known when a test sends to it.
        runTask(store->loadConversations());
        connect();
        return true;
    }

    // Sends the file at `path` to the peer (none: to nobody) from `view`.
    QCoro::Task<> send(const QString &path, const QString &kind, QQuickItem *view, const QString &toUserId = peerId())
    {
        // Only path, name and size are given, no bytes, so the content must come from the file
        // itself. The returned task is the service's own; the caller has to run it to its end
        // before the fixture goes.
        MFile file{.path = path, .fileName = QFileInfo(path).fileName(), .size = QFileInfo(path).size()};
        return service.sendMediaMessage(*store, view, conversationId(), std::move(file), toUserId, kind, userId());
    }

    // The messages held of the conversation, newest first.
    QList<MessageModel> held() const { return store->messages(conversationId()); }
    // An upload counts as a file unless its type ends in "_thumbnail"; one without the field
    // counts as a file too. Together with thumbnailUploads() this splits the recorded uploads into
    // two lists that don't overlap, each in the server's order.
    QList<FakeUploadRoutes::Upload> fileUploads() const
    {
        QList<FakeUploadRoutes::Upload> found;
        for (const auto &upload : uploads.uploads())
            if (!upload.field(u"fileType"_s).value_or(QString()).endsWith(u"_thumbnail"_s)) found.append(upload);
        return found;
    }
    // The exact opposite test of fileUploads(): "image_thumbnail" lands here, "image" there.
    QList<FakeUploadRoutes::Upload> thumbnailUploads() const
    {
        QList<FakeUploadRoutes::Upload> found;
        for (const auto &upload : uploads.uploads())
            if (upload.field(u"fileType"_s).value_or(QString()).endsWith(u"_thumbnail"_s)) found.append(upload);
        return found;
    }

    // Declaration order matters from here on. The folder must exist before the file manager takes
    // its path, and the APIs before the services that use them. The media service comes last as it
    // refers to nearly all the others, so it is destroyed first.
    QTemporaryDir documents;
    FakeFileRoutes fileRoutes{session.server};
    // Built on the file routes above, so those must be declared first.
    FakeUploadRoutes uploads{session.server, fileRoutes};
    FakeContactRoutes contactRoutes{session.server};
    FileApi fileApi{session.api};
    ContactApi contactApi{session.api};
    // No delay before change notifications, which would otherwise only slow the tests.
    ContactProvider contacts{contactApi, BaseProviderTimings{.notifyDelay = 0ms}};
    FileManager files{
        FileManagerOptions{.documentsDir = documents.path(), .revealer = std::make_shared<FakeFileRevealer>()}};
    // No recording here: a recorder that is never made; durations without the product's wait.
    MediaService media{std::make_unique<AudioRecorderService>([] { return nullptr; }), SoundFiles::silentPlayer(),
                       MediaServiceTimings{0ms}};
    ThumbnailService thumbnails{fileApi};
    MediaMessageService service{{.media = media,
                                 .thumbnails = thumbnails,
                                 .fileApi = fileApi,
                                 .contactApi = contactApi,
                                 .files = files,
                                 .contacts = &contacts}};
};
} // namespace MediaMessageSendingTest
using MediaMessageSendingTest::MediaSendingFixture;

namespace {

// Every upload percentage a message's notifier published, in order, and
// whether it was cleared at the end.
class ProgressRecorder : public QObject
{
public:
    // Must be created before the send starts: the echo is found through the store's change signal.
    // The class needs no Q_OBJECT, since it only connects to a member function and a lambda and
    // declares no signals of its own.
    explicit ProgressRecorder(ChatProvider &store)
        : m_store(store)
    {
        connect(&store, &ChatProvider::changed, this, &ProgressRecorder::watchNewEcho);
    }

    QList<int> percents;
    // Becomes true only when the value turns invalid after at least one percentage was seen, so a
    // notifier that never reported anything doesn't count as cleared.
    bool cleared = false;
    // Kept so that a test can still ask the store for this transfer's progress once the send is
    // over.
    QString tempId;

private:
    // The echo appears before its upload starts: its notifier is watched from then on.
    void watchNewEcho()
    {
        // Only the first echo is followed. The store's later changes return here at once, which
        // also prevents a second connection that would record each percentage twice.
        if (m_notifier) return;
        for (const MessageModel &message : m_store.messages(MessageTransportFixture::conversationId())) {
            // Messages whose id lacks the temporary prefix are not echoes of a running send and
            // are passed over.
            if (!message.objectId.startsWith(u"temp_"_s)) continue;
            tempId = message.objectId;
            // Holding the shared pointer keeps the notifier alive for as long as the recorder
            // listens to it.
            m_notifier = m_store.transferProgressOf(tempId);
            connect(m_notifier.get(), &MessageTransferProgressNotifier::valueChanged, this, [this] {
                // The current value is read back from the notifier; an invalid variant means that
                // no upload progress is set any more.
                const QVariant percent = m_notifier->uploadPercent();
                if (percent.isValid())
                    percents.append(percent.toInt());
                else
                    cleared = !percents.isEmpty();
            });
            return;
        }
    }

    // Held by reference, so the store must outlive the recorder. In the tests the recorder is a
    // local and the store belongs to the fixture, which cleanup() drops later.
    ChatProvider &m_store;
    std::shared_ptr<MessageTransferProgressNotifier> m_notifier;
};
} // namespace

// Media messages against the fake server over real sockets: what the upload
// slot request and the upload carry, the content each kind sends, progress,
// de-duplicated files, the cache copy and its final place, the receiver's
// block check, failures, and a view closed or a sign-out while a file goes up.
class TestMediaMessageSending : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls init() and cleanup() around each data row, not just each function, so no row
    // sees the requests, messages or cache files of the one before. The _data functions run
    // earlier, outside that pair, and must not touch the fixture.
    void init();
    void cleanup();

    void sendsEachKind_data();
    void sendsEachKind();
    void pastedBytesWithoutAFile();
    void progressRisesThenIsCleared();
    void progressReports_data();
    void progressReports();
    void fileTheServerHoldsIsNotUploaded_data();
    void fileTheServerHoldsIsNotUploaded();
    void cacheCopy_data();
    void cacheCopy();
    void finalCachePath_data();
    void finalCachePath();
    void blockCheck_data();
    void blockCheck();
    void failedUploadMarksTheMessageFailed();
    void unacknowledgedMessageResendsItsUrl();
    void closedViewShowsNothing_data();
    void closedViewShowsNothing();
    void signOutDuringTheUploadSendsNothing();
    void sendsInOneMillisecondGetTheirOwnIds();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Null when no dialog is open, which the block check test relies on.
    QQuickItem *shownDialog() const { return sceneDialog(m_scene.window()); }
    QString cacheDir(CacheFileType type) { return m_f->files.getCacheDirectory(type); }

    QTemporaryDir m_settingsDir;
    // Holds the source files for the whole run. A test may add files here but must leave the
    // shared ones as they are, since later rows read them again.
    QTemporaryDir m_dir;
    QmlScene m_scene;
    // Made new for each row; the test with the short acknowledgement timeout replaces it once
    // more.
    std::unique_ptr<MediaSendingFixture> m_f;
    // The calling view: an item of the page, deleted to close it.
    QPointer<QQuickItem> m_view;
};

void TestMediaMessageSending::initTestCase()
{
    // The theme singleton reads the process preferences: keep them out of the user's file.
    useTestSettings(m_settingsDir.path(), u"tst_media_message_sending"_s);
    QVERIFY(m_dir.isValid());
    // This picture and the next have the same bytes under different names, so their digests are
    // equal. The de-duplication test depends on that. The upper-case extension serves to check
    // that it is lower-cased.
    QVERIFY(writeMediaFixture(path(u"photo.PNG"_s), MediaPictures::png({800, 600})));
    QVERIFY(writeMediaFixture(path(u"same-photo.png"_s), MediaPictures::png({800, 600})));
    // 1.5 s at 10 frames a second, with a sound track: durations are read by an audio player.
    QVERIFY(VideoFiles::writeWebm(path(u"clip.webm"_s), {64, 48}, true, 15));
    // 2500 and 1200 milliseconds are expected as 2 and 1, and the 1.5 s clip as 1: durations go
    // out as whole seconds with the fraction dropped, where rounding would give 2 for the clip.
    QVERIFY(SoundFiles::writeSineWav(path(u"voice.wav"_s), 2500));
    QVERIFY(SoundFiles::writeSineWav(path(u"song.wav"_s), 1200));
    // Two dots and capitals in one name: the extension sent must be "pdf", not "final.PDF".
    QVERIFY(writeMediaFixture(path(u"report.final.PDF"_s), "%PDF-1.4 a small report\n"));
    QVERIFY(writeMediaFixture(path(u"README"_s), "read me first\n"));
    // Large enough that a paced upload takes many steps and progress can be seen on the way; the
    // size is a multiple of four, as randomBytes() needs.
    QVERIFY(writeMediaFixture(path(u"archive.bin"_s), randomBytes(16 * 1024 * 1024)));
}

void TestMediaMessageSending::init()
{
    QVERIFY2(m_scene.load(navigatorScene(u"/empty"_s)), qPrintable(m_scene.errorString()));
    // The view is added to the loaded scene's window, so the scene has to be loaded first.
    m_view = addPageItem(m_scene.engine(), m_scene.window());
    QVERIFY(m_view);
    m_f = std::make_unique<MediaSendingFixture>();
    QVERIFY(m_f->start());
}

void TestMediaMessageSending::cleanup()
{
    // The fixture goes before the view and the scene, so its services are gone before the items
    // they may show things on. The view may already have been deleted by a test: the QPointer is
    // then null and the delete does nothing.
    m_f.reset();
    delete m_view.data();
    m_scene.reset();
}

void TestMediaMessageSending::sendsEachKind_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("uploadType");
    QTest::addColumn<QString>("extension");
    // The exact set of keys in the message content, alphabetical. A key too many fails the row
    // just like one that is missing.
    QTest::addColumn<QStringList>("wireKeys");
    QTest::addColumn<int>("duration");          // 0: none known
    QTest::addColumn<QString>("thumbnailType"); // empty: none made

    // Images send no file name; the extension goes lower-cased as "mimeType".
    QTest::newRow("image") << u"photo.PNG"_s << u"image"_s << u"image"_s << u"png"_s
                           << QStringList{u"fileSize"_s, u"thumbnail"_s, u"type"_s, u"url"_s} << 0
                           << u"image_thumbnail"_s;
    QTest::newRow("video: duration and a frame as thumbnail")
        << u"clip.webm"_s << u"video"_s << u"video"_s << u"webm"_s
        << QStringList{u"duration"_s, u"fileName"_s, u"fileSize"_s, u"thumbnail"_s, u"type"_s, u"url"_s} << 1
        << u"video_thumbnail"_s;
    QTest::newRow("audio") << u"voice.wav"_s << u"audio"_s << u"audio"_s << u"wav"_s
                           << QStringList{u"duration"_s, u"fileName"_s, u"fileSize"_s, u"type"_s, u"url"_s} << 2
                           << QString();
    QTest::newRow("music") << u"song.wav"_s << u"music"_s << u"music"_s << u"wav"_s
                           << QStringList{u"duration"_s, u"fileName"_s, u"fileSize"_s, u"type"_s, u"url"_s} << 1
                           << QString();
    QTest::newRow("file: no duration, the last extension")
        << u"report.final.PDF"_s << u"file"_s << u"file"_s << u"pdf"_s
        << QStringList{u"fileName"_s, u"fileSize"_s, u"type"_s, u"url"_s} << 0 << QString();
    QTest::newRow("file without a dot: an empty extension")
        << u"README"_s << u"file"_s << u"file"_s << QString()
        << QStringList{u"fileName"_s, u"fileSize"_s, u"type"_s, u"url"_s} << 0 << QString();
}

// Follows one send through its stages in order: ticket request, uploads, message frame, then the
// held message and its cached file. The digest and stored key taken at one stage are the expected
// values of the next.
void TestMediaMessageSending::sendsEachKind()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, uploadType);
    QFETCH(QString, extension);
    QFETCH(QStringList, wireKeys);
    QFETCH(int, duration);
    QFETCH(QString, thumbnailType);

    const QString source = path(name);
    const QByteArray bytes = readMediaFixture(source);
    const QString md5 = Md5Digest::ofBytes(bytes);
    runTask(m_f->send(source, kind, m_view));

    // The upload slot: the kind (or "file"), the extension as "mimeType", the digest; no name.
    const QList<FakeRequest> tickets = m_f->session.server.requestsTo(kTicketPath);
    // A thumbnail may ask for a ticket of its own, so the number is left open; the first request
    // has to be the file's.
    QVERIFY(!tickets.isEmpty());
    const QJsonObject ticketBody = tickets.first().json().toObject();
    // Whole objects are compared, so any further key in the request, such as a file name, would
    // fail here.
    QCOMPARE(ticketBody, (QJsonObject{{u"fileType"_s, uploadType},
                                      {u"mimeType"_s, extension},
                                      {u"isCloudDrive"_s, false},
                                      {u"fileHash"_s, md5}}));

    // The upload: the file under its name with the ticket, digest and duration.
    const QList<FakeUploadRoutes::Upload> uploads = m_f->fileUploads();
    QCOMPARE(uploads.size(), 1);
    const FakeUploadRoutes::Upload &upload = uploads.first();
    QVERIFY2(upload.refusal.isEmpty(), qPrintable(upload.refusal));
    QCOMPARE(upload.fileName, name);
    QCOMPARE(upload.fileMd5, md5);
    QCOMPARE(upload.field(u"fileType"_s).value_or(u"<none>"_s), uploadType);
    QCOMPARE(upload.field(u"fileHash"_s).value_or(u"<none>"_s), md5);
    // The upload form carries a duration even where none is known, as "0" for a picture or a
    // document, while the message content leaves the key out.
    QCOMPARE(upload.field(u"duration"_s).value_or(u"<none>"_s), QString::number(duration));
    QCOMPARE(upload.field(u"isCloudDrive"_s).value_or(u"<none>"_s), u"false"_s);
    QCOMPARE(upload.field(u"thumbnailOnly"_s).value_or(u"<none>"_s), u"false"_s);

    const QList<FakeUploadRoutes::Upload> thumbnails = m_f->thumbnailUploads();
    QCOMPARE(thumbnails.size(), thumbnailType.isEmpty() ? 0 : 1);
    if (!thumbnailType.isEmpty()) {
        QCOMPARE(thumbnails.first().field(u"fileType"_s), thumbnailType);
        // The file's upload names the key under which the thumbnail was stored, so the thumbnail
        // has to be uploaded before the file.
        QCOMPARE(upload.field(u"thumbnail"_s).value_or(u"<none>"_s), thumbnails.first().storedKey);
    }

    // What went out: the kind's keys, without the local path.
    const QList<QJsonObject> frames = m_f->sentMessageFrames();
    QCOMPARE(frames.size(), 1);
    const QJsonObject wire = frames.first().value("content"_L1).toObject();
    QCOMPARE(sortedKeys(wire), wireKeys);
    QCOMPARE(wire.value("type"_L1).toString(), kind);
    QCOMPARE(wire.value("fileSize"_L1).toInteger(), bytes.size());
    QCOMPARE(wire.value("url"_L1).toString(), upload.storedKey);
    // Whether the key belongs there was settled by the comparison of keys above; here only its
    // value is checked, in the rows that have it.
    if (wire.contains("fileName"_L1)) QCOMPARE(wire.value("fileName"_L1).toString(), name);
    if (duration > 0) QCOMPARE(wire.value("duration"_L1).toInt(), duration);
    if (!thumbnailType.isEmpty()) QCOMPARE(wire.value("thumbnail"_L1).toString(), thumbnails.first().storedKey);
    QCOMPARE(frames.first().value("tempMessageId"_L1).toString().startsWith(u"temp_"_s), true);

    // The acknowledged message keeps the cache copy, now where downloads of its URL look.
    QTRY_COMPARE(m_f->held().size(), 1);
    // One held message means that the acknowledged one took the place of the echo instead of being
    // added beside it.
    const MessageModel sent = m_f->held().first();
    QCOMPARE(sent.status, u"sent"_s);
    // The expected path is computed from the stored key, not from the local name, by the file
    // manager of the same fixture.
    const QString expectedPath = m_f->files.generateLocalPath(cacheTypeOfKind(kind), upload.storedKey);
    QCOMPARE(sent.content.value("path"_L1).toString(), expectedPath);
    QCOMPARE(readMediaFixture(expectedPath), bytes);
    // The first copy was moved there, not left behind.
    const QStringList leftovers = sentCopies(cacheDir(cacheTypeOfKind(kind)));
    QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(u", "_s)));
    QCOMPARE(readMediaFixture(source), bytes); // the user's own file is untouched
}

// A pasted picture may come as bytes alone: they are cached, measured and uploaded.
void TestMediaMessageSending::pastedBytesWithoutAFile()
{
    const QByteArray bytes = MediaPictures::png({320, 240}, QColor(200, 40, 40));
    // The path names a file that was never written, so the picture can only come from the bytes
    // given with it.
    MFile pasted{
        .path = path(u"no-such-file.png"_s), .fileName = u"pasted.png"_s, .size = bytes.size(), .bytes = bytes};
    runTask(m_f->service.sendMediaMessage(*m_f->store, m_view, MessageTransportFixture::conversationId(), pasted,
                                          MessageTransportFixture::peerId(), u"image"_s,
                                          MessageTransportFixture::userId()));

    QCOMPARE(m_f->fileUploads().size(), 1);
    QCOMPARE(m_f->fileUploads().first().fileMd5, Md5Digest::ofBytes(bytes));
    QCOMPARE(m_f->sentMessageFrames().size(), 1);
    QCOMPARE(m_f->sentMessageFrames().first().value("content"_L1).toObject().value("fileSize"_L1).toInteger(),
             bytes.size());
    QTRY_COMPARE(m_f->held().size(), 1);
    // The cached copy is now the only file with this picture, so the held message must point at it
    // and it must hold the full content.
    QCOMPARE(readMediaFixture(m_f->held().first().content.value("path"_L1).toString()), bytes);
}

void TestMediaMessageSending::progressRisesThenIsCleared()
{
    // 16 MiB at 256 KiB a step makes 64 steps of 20 ms, about 1.3 seconds in all, which leaves
    // room for several reports between start and end.
    m_f->uploads.setUploadPace(FakeBodyPace{.bytesPerStep = 256 * 1024, .step = 20ms});
    ProgressRecorder progress(*m_f->store);
    runTask(m_f->send(path(u"archive.bin"_s), u"file"_s, m_view));

    QCOMPARE(m_f->sentMessageFrames().size(), 1);
    // Collected only to show the recorded percentages if the check below fails.
    QString seen;
    for (int percent : progress.percents)
        seen += QString::number(percent) + u' ';
    QVERIFY2(progress.percents.size() >= 3, qPrintable(seen));
    // Equal neighbours would pass as well: the progress may stand still but must not fall.
    QVERIFY(std::is_sorted(progress.percents.cbegin(), progress.percents.cend()));
    // A first value under 100 shows that reports came during the transfer and not just once at its
    // end.
    QVERIFY(progress.percents.first() < 100);
    QVERIFY(progress.cleared);
    QVERIFY(!m_f->store->transferProgressOf(progress.tempId)->uploadPercent().isValid());
}

void TestMediaMessageSending::progressReports_data()
{
    QTest::addColumn<qint64>("sent");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("percent"); // -1: nothing recorded

    QTest::newRow("a total of 0 changes nothing") << qint64(0) << qint64(0) << -1;
    QTest::newRow("bytes without a total change nothing") << qint64(500) << qint64(0) << -1;
    QTest::newRow("an unknown total changes nothing") << qint64(500) << qint64(-1) << -1;
    // The percentage is a whole-number division: 1 of 3 gives 100 / 3 = 33, and 2 of 3 gives 200 /
    // 3 = 66, not 67.
    QTest::newRow("a third: 33") << qint64(1) << qint64(3) << 33;
    QTest::newRow("two thirds truncate to 66") << qint64(2) << qint64(3) << 66;
    // 99.9999 percent must not be shown as finished, so it is cut to 99; only the full size gives
    // 100.
    QTest::newRow("just under the end stays 99") << qint64(999'999) << qint64(1'000'000) << 99;
    QTest::newRow("the end") << qint64(3) << qint64(3) << 100;
}

void TestMediaMessageSending::progressReports()
{
    QFETCH(qint64, sent);
    QFETCH(qint64, total);
    QFETCH(int, percent);

    // No message with this id was ever sent. The store still hands out a notifier for it, so the
    // report can be tested without an upload.
    const QString id = u"temp_1"_s;
    int lastPercent = 0;
    MediaMessageService::reportUploadProgress(*m_f->store, id, sent, total, lastPercent);
    // An invalid variant is mapped to -1, which can't be a percentage, so "nothing recorded" stays
    // apart from a recorded 0.
    const QVariant recorded = m_f->store->transferProgressOf(id)->uploadPercent();
    QCOMPARE(recorded.isValid() ? recorded.toInt() : -1, percent);
}

void TestMediaMessageSending::fileTheServerHoldsIsNotUploaded_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("storedThumbnail");

    // The second file has another name but the same bytes, so a match can only rest on the
    // content.
    QTest::newRow("image: the stored thumbnail") << u"photo.PNG"_s << u"same-photo.png"_s << u"image"_s << true;
    // A stored file without a thumbnail still says so, as null.
    QTest::newRow("file: a null thumbnail") << u"README"_s << u"README"_s << u"file"_s << false;
}

void TestMediaMessageSending::fileTheServerHoldsIsNotUploaded()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, kind);
    QFETCH(bool, storedThumbnail);

    runTask(m_f->send(path(first), kind, m_view));
    // Counts files and thumbnails together, so that a second thumbnail alone would also be noticed
    // below.
    const QList<FakeUploadRoutes::Upload> before = m_f->uploads.uploads();
    QCOMPARE(m_f->fileUploads().size(), 1);
    const QString storedKey = m_f->fileUploads().first().storedKey;

    runTask(m_f->send(path(second), kind, m_view));
    // Neither the file nor a thumbnail went up again.
    QCOMPARE(m_f->uploads.uploads().size(), before.size());

    const QList<QJsonObject> frames = m_f->sentMessageFrames();
    // The upload is skipped, not the message: both sends must produce a frame.
    QCOMPARE(frames.size(), 2);
    const QJsonObject wire = frames.last().value("content"_L1).toObject();
    QCOMPARE(wire.value("url"_L1).toString(), storedKey);
    // Reading a missing key gives an undefined value, and two undefined values compare equal.
    // Checking for the key first keeps the comparison below from passing when neither message has
    // a thumbnail.
    QVERIFY(wire.contains("thumbnail"_L1));
    if (storedThumbnail)
        QCOMPARE(wire.value("thumbnail"_L1), frames.first().value("content"_L1).toObject().value("thumbnail"_L1));
    else
        QVERIFY(wire.value("thumbnail"_L1).isNull());

    // Both messages point at the one cached file; the second copy is gone.
    QTRY_COMPARE(m_f->held().size(), 2);
    // Both sends end at the same stored key and so at the same final path. The second move finds a
    // file there already and drops its own copy.
    const QString cached = m_f->held().at(0).content.value("path"_L1).toString();
    QCOMPARE(m_f->held().at(1).content.value("path"_L1).toString(), cached);
    QVERIFY(QFileInfo(cached).isFile());
    // The folder is chosen by the file's name. It must be the one the copy was made in, since
    // sentCopies() is also empty for a folder that was never used.
    const QStringList leftovers = sentCopies(cacheDir(CacheFileType::fromFileName(second)));
    QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(u", "_s)));
}

void TestMediaMessageSending::cacheCopy_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("sourceExists");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("target");   // given as the target, holding "held before"
    QTest::addColumn<QString>("copyName"); // empty: none made, the source path comes back
    QTest::addColumn<QByteArray>("copied");

    // The copy is named "sent_", the message id, "_" and the cleaned file name: "a:b?.txt" sent as
    // temp_42 becomes "sent_temp_42_a_b_.txt".
    QTest::newRow("colon and question mark replaced")
        << u"a:b?.txt"_s << true << QByteArray() << QString() << u"sent_temp_42_a_b_.txt"_s << QByteArray("source");
    // Each forbidden character becomes one underscore, with runs not merged: the five between "x"
    // and the dots turn into five underscores. The dots stay, but without separators around them
    // they can't lead to another folder.
    QTest::newRow("every forbidden character, folder separators too")
        << u"<x>\"|*/..\\y"_s << true << QByteArray() << QString() << u"sent_temp_42__x_____.._y"_s
        << QByteArray("source");
    // The content stays "held before" although the source holds "source", so nothing is copied
    // over a target that exists.
    QTest::newRow("a target that exists is taken as it is")
        << u"voice.m4a"_s << true << QByteArray() << u"held/voice.m4a"_s << u"held/voice.m4a"_s
        << QByteArray("held before");
    QTest::newRow("no file: the bytes") << u"pasted.png"_s << false << QByteArray("pasted bytes") << QString()
                                        << u"sent_temp_42_pasted.png"_s << QByteArray("pasted bytes");
    // With nothing to copy from, the call doesn't fail but returns the path it was given. The
    // caller can therefore receive a path outside the cache.
    QTest::newRow("no file, no bytes: the source path")
        << u"gone.png"_s << false << QByteArray() << QString() << QString() << QByteArray();
}

void TestMediaMessageSending::cacheCopy()
{
    QFETCH(QString, fileName);
    QFETCH(bool, sourceExists);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, target);
    QFETCH(QString, copyName);
    QFETCH(QByteArray, copied);

    // The month folder follows the local calendar: 23:30 UTC on 31 March is April in Shanghai.
    const ScopedClock clock(QDateTime(QDate(2026, 3, 31), QTime(23, 30), Qt::UTC), QTimeZone("Asia/Shanghai"));
    const QString source = path(u"copy-source"_s);
    // The source folder is shared by all rows, so a file left by an earlier row has to go before a
    // row can test a missing source.
    QFile::remove(source);
    if (sourceExists) QVERIFY(writeMediaFixture(source, "source"));
    // An empty column stands for "no bytes given" and is passed as an empty optional, not as an
    // empty array.
    const std::optional<QByteArray> given = bytes.isEmpty() ? std::nullopt : std::optional(bytes);

    // The target lies in the audio cache while the call below names the kind "file", so an
    // existing target wins over the folder the kind would choose.
    const QString targetPath = target.isEmpty() ? QString() : cacheDir(CacheFileType::audio) + u'/' + target;
    if (!target.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(targetPath).absolutePath()));
        QVERIFY(writeMediaFixture(targetPath, "held before"));
    }

    const QString result =
        runTask(m_f->service.copyFileToCache(fileName, source, u"temp_42"_s, u"file"_s, given, targetPath));
    if (copyName.isEmpty()) {
        QCOMPARE(result, source);
        return;
    }
    // 23:30 UTC plus eight hours is 07:30 on 1 April, hence the folder "2026-04". A given target
    // is returned unchanged, with no month folder or prefix added.
    QCOMPARE(result, target.isEmpty() ? cacheDir(CacheFileType::file) + u"/2026-04/"_s + copyName : targetPath);
    QCOMPARE(readMediaFixture(result), copied);
}

void TestMediaMessageSending::finalCachePath_data()
{
    QTest::addColumn<QString>("storageKey");
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<bool>("outsideCache");
    QTest::addColumn<QString>("expected"); // relative to the image cache; empty: the cache path stays

    // The leading "image/" of the key is dropped, as the image cache folder already stands for it:
    // "image/2026/03/k.png" ends up as "2026/03/k.png" below that folder.
    QTest::newRow("moved where downloads look") << u"image/2026/03/k.png"_s << false << false << u"2026/03/k.png"_s;
    QTest::newRow("a file there already: the copy is dropped")
        << u"image/2026/03/k.png"_s << true << false << u"2026/03/k.png"_s;
    // None of the four ".." parts survives: what is left, "etc/k.png", is placed below the image
    // cache.
    QTest::newRow("a key that climbs stays in the cache")
        << u"../../../../etc/k.png"_s << false << false << u"etc/k.png"_s;
    // Without a key there is no place to derive, so the first copy stays where it is and remains
    // the message's path.
    QTest::newRow("no key") << QString() << false << false << QString();
    // A copy that failed left the user's own file as the cache path.
    QTest::newRow("a path outside the cache is never moved") << u"image/2026/03/k.png"_s << false << true << QString();
}

void TestMediaMessageSending::finalCachePath()
{
    QFETCH(QString, storageKey);
    QFETCH(bool, targetExists);
    QFETCH(bool, outsideCache);
    QFETCH(QString, expected);

    const QString cache = cacheDir(CacheFileType::image);
    // First copies lie in a folder like "2026-03", final files in "2026/03", so the two never
    // share a folder.
    const QString cachePath = outsideCache ? path(u"own-photo.png"_s) : cache + u"/2026-03/sent_temp_1_k.png"_s;
    QVERIFY(QDir().mkpath(QFileInfo(cachePath).absolutePath()));
    QVERIFY(writeMediaFixture(cachePath, "new copy"));
    if (targetExists) {
        QVERIFY(QDir().mkpath(cache + u"/2026/03"_s));
        QVERIFY(writeMediaFixture(cache + u"/2026/03/k.png"_s, "held before"));
    }

    const QString result = m_f->service.finalizeCachePath(cachePath, storageKey, u"image"_s);
    // Where no move is expected, the returned path is the given one and the file must still be
    // there with its content.
    if (expected.isEmpty()) {
        QCOMPARE(result, cachePath);
        QCOMPARE(readMediaFixture(cachePath), QByteArray("new copy"));
        return;
    }
    QCOMPARE(result, cache + u'/' + expected);
    // The first copy is gone in both remaining cases, whether it was moved or dropped. Only the
    // content below tells which of the two happened.
    QVERIFY(!QFileInfo::exists(cachePath));
    QCOMPARE(readMediaFixture(result), targetExists ? QByteArray("held before") : QByteArray("new copy"));
}

void TestMediaMessageSending::blockCheck_data()
{
    QTest::addColumn<QString>("toUserId");
    QTest::addColumn<QJsonObject>("status"); // {blocked, reason, message}, or {fail: message}
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("snackBar");
    QTest::addColumn<bool>("dialog");

    const QString peer = MessageTransportFixture::peerId();
    // An empty object reads as blocked = false with empty texts, so this row sets an ordinary "not
    // blocked" reply.
    QTest::newRow("not blocked") << peer << QJsonObject{} << true << QString() << false;
    // The reason decides the form: "deletedBy" opens the dialog and the server's text isn't put in
    // a snack bar, while the next rows get a snack bar and no dialog.
    QTest::newRow("removed by the peer: the re-add dialog")
        << peer << QJsonObject{{u"blocked"_s, true}, {u"reason"_s, u"deletedBy"_s}, {u"message"_s, u"对方已删除你"_s}}
        << false << QString() << true;
    QTest::newRow("blocked: the server's text")
        << peer
        << QJsonObject{{u"blocked"_s, true}, {u"reason"_s, u"blocked"_s}, {u"message"_s, u"对方拒收了你的消息"_s}}
        << false << u"对方拒收了你的消息"_s << false;
    // With neither a reason nor a text from the server, a fixed message is shown, so a refused
    // send is never silent.
    QTest::newRow("blocked without a text")
        << peer << QJsonObject{{u"blocked"_s, true}} << false << u"消息发送失败"_s << false;
    QTest::newRow("a failed check lets the file go")
        << peer << QJsonObject{{u"fail"_s, u"服务器忙"_s}} << true << QString() << false;
    // The server would report the peer as blocked here. The file still goes out because no
    // receiver is given and so no question is asked.
    QTest::newRow("no receiver: no check")
        << QString() << QJsonObject{{u"blocked"_s, true}} << true << QString() << false;
}

void TestMediaMessageSending::blockCheck()
{
    QFETCH(QString, toUserId);
    QFETCH(QJsonObject, status);
    QFETCH(bool, sent);
    QFETCH(QString, snackBar);
    QFETCH(bool, dialog);

    const QString peer = MessageTransportFixture::peerId();
    // A failing check is an error envelope for the whole path; the other rows set the status of
    // one user.
    if (status.contains("fail"_L1))
        m_f->contactRoutes.setReply(kBlockStatusPath, FakeResponse::envelope(500, status.value("fail"_L1).toString()));
    else
        m_f->contactRoutes.setBlockStatus(peer, {.blocked = status.value("blocked"_L1).toBool(),
                                                 .reason = status.value("reason"_L1).toString(),
                                                 .message = status.value("message"_L1).toString()});
    SnackBarRecorder snackBars(m_scene.window());
    LogCapture log;
    runTask(m_f->send(path(u"README"_s), u"file"_s, m_view, toUserId));

    const QList<FakeRequest> checks = m_f->session.server.requestsTo(kBlockStatusPath);
    QCOMPARE(checks.size(), toUserId.isEmpty() ? 0 : 1);
    // The check asks about the receiver and nothing else, exactly once for a send.
    if (!checks.isEmpty()) QCOMPARE(checks.first().json(), QJsonValue(QJsonObject{{u"toUserId"_s, peer}}));
    // The warning must appear when the check failed and be absent in all other rows.
    QCOMPARE(log.contains(u"Pre-send block check failed, proceeding with upload: 服务器忙"_s),
             status.contains("fail"_L1));

    if (sent) {
        QCOMPARE(m_f->sentMessageFrames().size(), 1);
        QCOMPARE(m_f->sentMessageFrames().first().value("toUserId"_L1).toString(), toUserId);
    } else {
        // Nothing shown, copied or asked for.
        QVERIFY(m_f->held().isEmpty());
        QVERIFY(m_f->session.server.requestsTo(kTicketPath).isEmpty());
        QVERIFY(m_f->sentMessageFrames().isEmpty());
    }
    // Compares the whole list, so a second snack bar or an unexpected one fails as well.
    QCOMPARE(snackBars.messages(), snackBar.isEmpty() ? QStringList() : QStringList{snackBar});

    QQuickItem *shown = shownDialog();
    QCOMPARE(shown != nullptr, dialog);
    if (!dialog) return;
    QCOMPARE(shown->property("title").toString(), u"添加好友"_s);
    QCOMPARE(shown->property("hintText").toString(), u"请输入招呼信息"_s);
    QCOMPARE(shown->property("confirmText").toString(), u"添加"_s);
    // A second refused file while it is open asks nothing more.
    runTask(m_f->send(path(u"README"_s), u"file"_s, m_view, toUserId));
    // The same item as before means that the first dialog stayed open and no second one was put in
    // its place.
    QCOMPARE(shownDialog(), shown);
    QVERIFY(m_f->held().isEmpty());
}

void TestMediaMessageSending::failedUploadMarksTheMessageFailed()
{
    // The fault hits the upload, not the ticket, so the echo is already shown and has to be marked
    // instead of never appearing.
    m_f->uploads.setUploadFault(FakeUploadRoutes::Fault{.code = 500, .message = u"存储已满"_s});
    SnackBarRecorder snackBars(m_scene.window());
    ProgressRecorder progress(*m_f->store);
    runTask(m_f->send(path(u"report.final.PDF"_s), u"file"_s, m_view));

    // The server records an upload even when it answers with a fault, so one entry means one
    // attempt and no automatic repeat.
    QCOMPARE(m_f->fileUploads().size(), 1);
    QCOMPARE(m_f->held().size(), 1);
    QCOMPARE(m_f->held().first().status, u"failed"_s);
    // The failed message still carries the file's size, so the list can go on showing it properly.
    QCOMPARE(m_f->held().first().content.value("fileSize"_L1).toInt(),
             int(QFileInfo(path(u"report.final.PDF"_s)).size()));
    QVERIFY(m_f->sentMessageFrames().isEmpty());
    // No snack bar: the upload's own failure is logged only.
    QVERIFY(snackBars.messages().isEmpty());
    // Progress has to be cleared after a failure too, or the failed message would keep a
    // percentage that no longer moves.
    QVERIFY(!m_f->store->transferProgressOf(progress.tempId)->uploadPercent().isValid());
}

// A send the server never acknowledged keeps the whole content it went out
// with, so that a resend by hand (which sends the message's own content)
// carries the uploaded file.
void TestMediaMessageSending::unacknowledgedMessageResendsItsUrl()
{
    // Replaces the fixture from init(), because the acknowledgement timeout can only be chosen at
    // start; 300 ms keeps the wait for the failure short.
    m_f = std::make_unique<MediaSendingFixture>();
    QVERIFY(m_f->start(300ms));
    // A delay without a value means that no acknowledgement is ever sent, so the send can only end
    // by its timeout.
    m_f->exchange.setDefaultAcknowledgement(FakeAcknowledgement{.delay = std::nullopt});
    runTask(m_f->send(path(u"photo.PNG"_s), u"image"_s, m_view));

    QCOMPARE(m_f->held().size(), 1);
    const MessageModel failed = m_f->held().first();
    QCOMPARE(failed.status, u"failed"_s);
    const QJsonObject wire = m_f->sentMessageFrames().first().value("content"_L1).toObject();
    // The held content should be the sent content plus two local keys. With "path" and "fileName"
    // taken out, whole objects are compared, so any other difference fails.
    QJsonObject held = failed.content;
    QVERIFY(held.contains("path"_L1));
    held.remove(u"path"_s);
    held.remove(u"fileName"_s); // the image's echo has it from the upload on
    QCOMPARE(held, wire);

    // Acknowledgements are turned on again before the resend, which would otherwise time out as
    // well.
    m_f->exchange.setDefaultAcknowledgement(FakeAcknowledgement{});
    QVERIFY(
        runTask(m_f->store->resendMessage(failed.content, failed.conversationId.value_or(QString()), failed.objectId,
                                          MessageTransportFixture::peerId(), MessageTransportFixture::userId())));
    // The last frame is the resend's. Its url and thumbnail must equal those of the first, so the
    // receiver gets the file that was already uploaded.
    const QJsonObject resent = m_f->sentMessageFrames().last().value("content"_L1).toObject();
    QCOMPARE(resent.value("url"_L1), wire.value("url"_L1));
    QCOMPARE(resent.value("thumbnail"_L1), wire.value("thumbnail"_L1));
}

void TestMediaMessageSending::closedViewShowsNothing_data()
{
    QTest::addColumn<bool>("ticketFails");
    QTest::addColumn<bool>("closeView");
    QTest::addColumn<QStringList>("snackBars");

    QTest::newRow("closed during the upload: still sent") << false << true << QStringList();
    QTest::newRow("closed before a failure: no snack bar") << true << true << QStringList();
    // A refused ticket does reach the user, with the server's text after a fixed prefix, unlike a
    // refused upload, which shows no snack bar.
    QTest::newRow("open at a failure: its snack bar") << true << false << QStringList{u"发送文件失败: 配额不足"_s};
}

void TestMediaMessageSending::closedViewShowsNothing()
{
    QFETCH(bool, ticketFails);
    QFETCH(bool, closeView);
    QFETCH(QStringList, snackBars);

    // The 300 ms delay keeps the chosen request open long enough to delete the view while the send
    // still waits for its answer.
    if (ticketFails)
        m_f->uploads.setTicketFault(FakeUploadRoutes::Fault{.code = 403, .message = u"配额不足"_s, .delay = 300ms});
    else
        m_f->uploads.setUploadDelay(300ms);
    SnackBarRecorder recorder(m_scene.window());
    // The task begins at the call, before anything awaits it, and goes on while QTRY_COMPARE below
    // runs the event loop. Without a receiver there is no block check, so the ticket is asked for
    // straight away.
    auto pending = m_f->send(path(u"report.final.PDF"_s), u"file"_s, m_view, QString());
    QTRY_COMPARE(m_f->session.server.requestsTo(ticketFails ? kTicketPath : kUploadPath).size(), 1);
    // Only now is the request known to be under way. Deleting the view earlier would test a send
    // that starts without one.
    if (closeView) delete m_view.data();
    // Tasks can only be moved, and the send has to finish before its results are checked and
    // before the fixture goes.
    runTask(std::move(pending));

    // Closing the view doesn't cancel anything: the message still goes out, and only a refused
    // ticket stops it.
    QCOMPARE(m_f->sentMessageFrames().size(), ticketFails ? 0 : 1);
    QCOMPARE(recorder.messages(), snackBars);
}

void TestMediaMessageSending::signOutDuringTheUploadSendsNothing()
{
    // The upload is held back so that the sign-out falls between the request's arrival and its
    // answer.
    m_f->uploads.setUploadDelay(300ms);
    auto pending = m_f->send(path(u"report.final.PDF"_s), u"file"_s, m_view);
    QTRY_COMPARE(m_f->session.server.requestsTo(kUploadPath).size(), 1);
    // Clearing the store is what a sign-out does to it here. When the upload's answer comes, the
    // send must neither put the message back nor send its frame.
    m_f->store->clear();
    runTask(std::move(pending));

    QVERIFY(m_f->sentMessageFrames().isEmpty());
    QVERIFY(m_f->held().isEmpty());
}

void TestMediaMessageSending::sendsInOneMillisecondGetTheirOwnIds()
{
    // The clock stands still, so both sends read the same time; ids built from the time alone
    // would be equal.
    const ScopedClock clock(QDateTime(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC));
    // Both sends are started before either is awaited, so they are under way together and their
    // echoes need different ids at the same moment.
    auto first = m_f->send(path(u"README"_s), u"file"_s, m_view, QString());
    auto second = m_f->send(path(u"report.final.PDF"_s), u"file"_s, m_view, QString());
    runTask(std::move(first));
    runTask(std::move(second));

    const QList<QJsonObject> frames = m_f->sentMessageFrames();
    QCOMPARE(frames.size(), 2);
    QVERIFY(frames.at(0).value("tempMessageId"_L1) != frames.at(1).value("tempMessageId"_L1));
    // With a shared id one message would replace the other. Two held messages, both "sent", show
    // that each acknowledgement found its own echo.
    QTRY_COMPARE(m_f->held().size(), 2);
    QCOMPARE(m_f->held().at(0).status, u"sent"_s);
    QCOMPARE(m_f->held().at(1).status, u"sent"_s);
}

// The test class with Q_OBJECT is declared in this source file, so its moc output has to be
// included here at the end, after the full declaration.
BREVANT_TEST_MAIN(TestMediaMessageSending)
#include "tst_media_message_sending.moc"

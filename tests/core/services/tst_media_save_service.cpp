/*
 * Runs saves of pictures, videos and other files against a fake server and a fake dialog, and
 * judges them by the bytes at the chosen path, the names the dialog proposed, the snack bars and
 * the number of downloads. init() builds a fresh fixture, dialog, service and output folder for
 * each test or row. Whatever file a test needs is put in place, and m_dialog->answer set, before
 * its save starts; save() picks the service method for table rows. The last test starts its save
 * without waiting for it, to sign in again while the download is held.
 */
#include "core/services/media_save_service.h"
#include "fake_save_file_dialog.h"
#include "file_saving_fixture.h"
#include "run_task.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

// Which of the three saves a row makes.
enum class SaveKind { image, video, audio };
Q_DECLARE_METATYPE(SaveKind)
// Where the file to save is to be found.
enum class SaveSource { localPath, cache, server };
Q_DECLARE_METATYPE(SaveSource)

namespace {
const QString kSaveMessageId = u"m-1"_s;
// Several progress steps of the download queue (one per 256 KiB), not a whole number of them.
constexpr qsizetype kSavedFileBytes = 1024 * 1024 + 3;

QByteArray savedFileContent()
{
    // The fixed seed gives the same bytes on each call: 1048579 of them, which is four full steps
    // of 262144 and 3 bytes over.
    QRandomGenerator generator(7);
    QByteArray bytes(kSavedFileBytes, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty array, which cannot equal the test content, so a missing
    // target fails the comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // WriteOnly cuts an existing file to nothing first; a short write counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
} // namespace

// MediaSaveService over the fake server, a file cache in a temporary folder,
// the chat store and a fake save-as dialog: where each kind of save finds its
// file, the message's progress while it downloads, the size limit, cancels
// and failures, and the copy at the chosen path.
class TestMediaSaveService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void savesFromEachSource_data();
    void savesFromEachSource();
    void noSourceFound_data();
    void noSourceFound();
    void sizeLimit_data();
    void sizeLimit();
    void cancelledDialogSavesNothingQuietly();
    void replacesTheChosenFileWhole();
    void failedCopyIsReported();
    void newerSignInDropsTheSave();

private:
    QCoro::Task<bool> save(SaveKind kind, const QString &localPath, const QString &url, const QString &fileName = {});

    QTemporaryDir m_settingsDir;
    std::unique_ptr<FileSavingFixture> m_f;
    // Shared with the service, so a test can set the answer and read the proposed names while the
    // service uses the same dialog.
    std::shared_ptr<FakeSaveFileDialog> m_dialog;
    std::unique_ptr<MediaSaveService> m_service;
    std::unique_ptr<QTemporaryDir> m_out;
};

void TestMediaSaveService::initTestCase()
{
    // The theme singleton reads the process preferences: keep them out of the user's file.
    useTestSettings(m_settingsDir.path(), u"tst_media_save_service"_s);
}

void TestMediaSaveService::init()
{
    m_f = std::make_unique<FileSavingFixture>();
    QVERIFY(m_f->start());
    m_dialog = std::make_shared<FakeSaveFileDialog>();
    m_service = std::make_unique<MediaSaveService>(m_f->chat.session.api, *m_f->fileManager, m_dialog);
    m_out = std::make_unique<QTemporaryDir>();
    QVERIFY(m_out->isValid());
}

void TestMediaSaveService::cleanup()
{
    // The service goes before the fixture whose API and file manager it was given.
    m_service.reset();
    m_dialog.reset();
    m_f.reset();
    m_out.reset();
}

// Not a coroutine itself: it hands on the service's task for the caller to run. fileName reaches
// saveAudio alone; for pictures and videos it is ignored.
QCoro::Task<bool> TestMediaSaveService::save(SaveKind kind, const QString &localPath, const QString &url,
                                             const QString &fileName)
{
    switch (kind) {
    case SaveKind::image:
        return m_service->saveImage(m_f->page(), localPath, url, kSaveMessageId);
    case SaveKind::video:
        return m_service->saveVideo(m_f->page(), localPath, url, kSaveMessageId);
    case SaveKind::audio:
        break;
    }
    return m_service->saveAudio(m_f->page(), localPath, url, fileName, kSaveMessageId);
}

void TestMediaSaveService::savesFromEachSource_data()
{
    QTest::addColumn<SaveKind>("kind");
    QTest::addColumn<SaveSource>("source");
    QTest::addColumn<QString>("serverPath");
    QTest::addColumn<QString>("fileName");  // saveAudio's
    QTest::addColumn<QString>("proposed");  // the name the dialog proposes
    QTest::addColumn<int>("cacheFolder");   // where a download lands, a CacheFileType
    QTest::addColumn<int>("progressAfter"); // the message's progress after the save, -1 for none

    const auto image = int(CacheFileType::image);
    const auto video = int(CacheFileType::video);
    QTest::newRow("a local picture is saved without a request")
        << SaveKind::image << SaveSource::localPath << u"image/2024/a.png"_s << QString() << u"a.png"_s << image << -1;
    QTest::newRow("a picture cached under its URL is taken from the cache")
        << SaveKind::image << SaveSource::cache << u"image/2024/a.png"_s << QString() << u"a.png"_s << image << -1;
    QTest::newRow("a picture only the server has goes to the image folder; progress cleared")
        << SaveKind::image << SaveSource::server << u"image/2024/a.png"_s << QString() << u"a.png"_s << image << -1;
    QTest::newRow("a video goes to the video folder; progress cleared")
        << SaveKind::video << SaveSource::server << u"video/2024/clip.mp4"_s << QString() << u"clip.mp4"_s << video
        << -1;
    // The only row that expects a progress afterwards: saveAudio leaves 100 standing, where the
    // server rows of pictures and videos expect it cleared. The proposed name comes from the
    // message, not from rec.m4a on the server.
    QTest::newRow("any other file goes to the video folder under the message's name; progress kept")
        << SaveKind::audio << SaveSource::server << u"file/2024/rec.m4a"_s << u"会议记录.m4a"_s << u"会议记录.m4a"_s
        << video << 100;
    QTest::newRow("any other file without a name proposes its own")
        << SaveKind::audio << SaveSource::localPath << u"file/2024/rec.m4a"_s << QString() << u"rec.m4a"_s << video
        << -1;
}

void TestMediaSaveService::savesFromEachSource()
{
    QFETCH(SaveKind, kind);
    QFETCH(SaveSource, source);
    QFETCH(QString, serverPath);
    QFETCH(QString, fileName);
    QFETCH(QString, proposed);
    QFETCH(int, cacheFolder);
    QFETCH(int, progressAfter);

    const QByteArray content = savedFileContent();
    const QString key = serverPath;
    // Served in each row, so that zero requests for the local and cached rows is the service's
    // choice and not the lack of a file.
    m_f->serve(key, content);
    QString localPath;
    if (source == SaveSource::localPath) {
        localPath = m_out->filePath(u"mine/"_s + QFileInfo(serverPath).fileName());
        QVERIFY(writeFile(localPath, content));
    }
    const auto type = CacheFileType(CacheFileType::Value(cacheFolder));
    // The path has two uses: for a cached row the file is put there beforehand, for a server row
    // the download is expected there afterwards.
    const QString cachePath = m_f->fileManager->generateLocalPath(type, serverPath);
    if (source == SaveSource::cache) QVERIFY(writeFile(cachePath, content));

    ChatProvider &chat = *m_f->chat.store;
    QList<int> progress;
    // Context of the connection. It is declared after progress and so destroyed before it, which
    // ends the connection before the list the lambda writes to is gone.
    QObject watching;
    connect(&chat, &ChatProvider::downloadProgressChanged, &watching, [&](const QString &messageId) {
        QCOMPARE(messageId, kSaveMessageId);
        // A cleared progress is recorded as -1, so clearing shows up in the list like another
        // step.
        progress.append(chat.downloadProgress(messageId).value_or(-1));
    });
    const QString target = m_out->filePath(u"saved.bin"_s);
    m_dialog->answer = target;

    // The server path is given relative: the REST client's host completes it.
    QVERIFY(runTask(save(kind, localPath, serverPath, fileName)));

    QCOMPARE(m_dialog->proposedNames, QStringList{proposed});
    QCOMPARE(readAll(target), content);
    QCOMPARE(m_f->snackBars(), QStringList{u"success: 文件已保存到: "_s + target});
    if (source != SaveSource::server) {
        QCOMPARE(m_f->fileGets(), 0);
        QVERIFY(progress.isEmpty());
        return;
    }
    QCOMPARE(readAll(cachePath), content);
    for (const auto other : CacheFileType::values())
        if (other != type) QVERIFY(!m_f->fileManager->getCachedFile(serverPath, other));
    // Cleared or kept after the save; before it 0 as the body starts, up step by step to 100.
    QCOMPARE(chat.downloadProgress(kSaveMessageId).value_or(-1), progressAfter);
    // Clearing adds a final -1, which would break the rising order checked below: 0, 50, 100, -1
    // is cut to 0, 50, 100.
    if (progressAfter < 0) QCOMPARE(progress.takeLast(), -1);
    QVERIFY2(progress.size() >= 2, qPrintable(QDebug::toString(progress)));
    QCOMPARE(progress.first(), 0);
    QCOMPARE(progress.last(), 100);
    // Strictly rising: a signal that repeats the same percentage fails too.
    for (qsizetype i = 1; i < progress.size(); ++i)
        QVERIFY2(progress.at(i) > progress.at(i - 1), qPrintable(QDebug::toString(progress)));
}

void TestMediaSaveService::noSourceFound_data()
{
    QTest::addColumn<SaveKind>("kind");
    QTest::addColumn<QString>("localPath");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("snackBar");

    QTest::newRow("a picture with neither path nor URL")
        << SaveKind::image << QString() << QString() << u"error: 保存图片失败：找不到可用的文件源"_s;
    QTest::newRow("a video whose local file has gone")
        << SaveKind::video << u"/nonexistent/clip.mp4"_s << QString() << u"error: 保存视频失败：找不到可用的文件源"_s;
    // Nothing was served under this path: the failed download ends in the same message as having
    // no source at all.
    QTest::newRow("a picture the server does not have")
        << SaveKind::image << QString() << u"image/missing.png"_s << u"error: 保存图片失败：找不到可用的文件源"_s;
    QTest::newRow("any other file without a source")
        << SaveKind::audio << QString() << QString() << u"error: 保存文件失败"_s;
}

void TestMediaSaveService::noSourceFound()
{
    QFETCH(SaveKind, kind);
    QFETCH(QString, localPath);
    QFETCH(QString, url);
    QFETCH(QString, snackBar);

    // The dialog would accept if it were shown, so the empty list of proposed names proves that
    // the save stopped earlier.
    m_dialog->answer = m_out->filePath(u"saved.bin"_s);
    QVERIFY(!runTask(save(kind, localPath, url, u"x.bin"_s)));
    QCOMPARE(m_f->snackBars(), QStringList{snackBar});
    QVERIFY(m_dialog->proposedNames.isEmpty());
}

void TestMediaSaveService::sizeLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("refused");

    // The limit is inclusive: 1073741824 bytes pass, 1073741825 do not.
    QTest::newRow("exactly 1 GiB goes on to the dialog") << MediaSaveService::kMaxSaveBytes << false;
    QTest::newRow("one byte more is refused before the dialog") << MediaSaveService::kMaxSaveBytes + 1 << true;
}

void TestMediaSaveService::sizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(bool, refused);

    // Sparse: no gigabyte is written.
    const QString path = m_out->filePath(u"big.bin"_s);
    QFile big(path);
    QVERIFY(big.open(QIODevice::WriteOnly));
    QVERIFY(big.resize(size));
    big.close();
    // The user cancels the dialog once it shows: nothing is read either way.
    m_dialog->answer = std::nullopt;

    // The save returns false in both rows, for different reasons; the proposed names and the snack
    // bar tell a refusal from a cancel.
    QVERIFY(!runTask(m_service->saveAudio(m_f->page(), path, {}, u"big.bin"_s)));
    QCOMPARE(m_dialog->proposedNames, refused ? QStringList() : QStringList{u"big.bin"_s});
    QCOMPARE(m_f->snackBars(), refused ? QStringList{u"error: 文件过大，无法保存"_s} : QStringList());
}

void TestMediaSaveService::cancelledDialogSavesNothingQuietly()
{
    const QString url = m_f->serve(u"image/2024/a.png"_s, savedFileContent());
    m_dialog->answer = std::nullopt;

    QVERIFY(!runTask(m_service->saveImage(m_f->page(), {}, url, kSaveMessageId)));
    QCOMPARE(m_dialog->proposedNames, QStringList{u"a.png"_s});
    QVERIFY(m_f->snackBars().isEmpty());
    // The picture was downloaded into the file cache, so the output folder must have stayed empty.
    QCOMPARE(QDir(m_out->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void TestMediaSaveService::replacesTheChosenFileWhole()
{
    const QByteArray content = savedFileContent();
    const QString source = m_out->filePath(u"a.png"_s);
    QVERIFY(writeFile(source, content));
    // The user agreed in the dialog to replace a longer file of the same name.
    const QString target = m_out->filePath(u"chosen/a.png"_s);
    // These are 3145737 bytes of x. Writing over them in place would leave the old tail behind the
    // 1048579 new ones, and the comparison of the whole file would catch it.
    QVERIFY(writeFile(target, QByteArray(3 * kSavedFileBytes, 'x')));
    m_dialog->answer = target;

    QVERIFY(runTask(m_service->saveImage(m_f->page(), source, {})));
    QCOMPARE(readAll(target), content);
    // No temporary file is left beside it.
    QCOMPARE(QDir(m_out->filePath(u"chosen"_s)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             QStringList{u"a.png"_s});
}

void TestMediaSaveService::failedCopyIsReported()
{
    const QString source = m_out->filePath(u"a.png"_s);
    QVERIFY(writeFile(source, savedFileContent()));
    // The parent folder does not exist and the save is not expected to create it, which makes the
    // write fail.
    const QString target = m_out->filePath(u"no/such/folder/a.png"_s);
    m_dialog->answer = target;

    QVERIFY(!runTask(m_service->saveImage(m_f->page(), source, {})));
    const QStringList shown = m_f->snackBars();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.constFirst().startsWith(u"error: 保存文件到文件管理器失败: 无法写入 "_s + target),
             qPrintable(shown.constFirst()));
    QVERIFY(!QFileInfo::exists(target));
}

void TestMediaSaveService::newerSignInDropsTheSave()
{
    const QString key = u"image/2024/a.png"_s;
    const QString url = m_f->serve(key, savedFileContent());
    // hold() keeps back the answer for this key until release(), so the sign-in surely falls
    // within the download.
    m_f->files->hold(key);
    m_dialog->answer = m_out->filePath(u"saved.png"_s);

    auto saving = m_service->saveImage(m_f->page(), {}, url, kSaveMessageId);
    // Waits until the request has reached the server; signing in earlier could end the save before
    // there was a download to interrupt.
    QTRY_COMPARE(m_f->files->getCount(key), 1);
    // Someone signs in while the picture downloads: the dialog is not shown to them.
    m_f->chat.session.signInDirectly();
    // Released after the sign-in, so the save resumes with a finished download that belongs to the
    // earlier user.
    m_f->files->release(key);

    QVERIFY(!runTask(std::move(saving)));
    QVERIFY(m_dialog->proposedNames.isEmpty());
    QVERIFY(m_f->snackBars().isEmpty());
    // No progress may remain under the message for the new user.
    QVERIFY(!m_f->chat.store->downloadProgress(kSaveMessageId));
}

BREVANT_TEST_MAIN(TestMediaSaveService)
#include "tst_media_save_service.moc"

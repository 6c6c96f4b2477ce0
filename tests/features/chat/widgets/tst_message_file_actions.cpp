/*
 * Drives MessageFileActions from a small QML scene and checks its effects from outside: snack
 * bars, files on disk, the clipboard, the store's progress and cache counter, and the number of
 * file requests the server saw. For each test row init builds the services, installs them with
 * setServicesForTesting and then creates the scene; cleanup takes them down starting with the
 * scene. Most tests first ask fileReferenceFor or dragOutInfo where a message's file is, then pass
 * that answer to an action and let runTask wait for its end. A test decides the outcome beforehand
 * by serving the file, holding it back, adding faults or placing a copy in the cache.
 */
#include "core/models/message_model.h"
#include "core/services/media_save_service.h"
#include "desktop_open_recorder.h"
#include "fake_save_file_dialog.h"
#include "features/chat/widgets/message_file_actions.h"
#include "features/chat/widgets/message_types/file_cache_watcher.h"
#include "file_saving_fixture.h"
#include "run_task.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Passed as both the file key and the URL in the tests below, since a file message without a path
// is looked up by its URL as stored. A test that does not serve it gets a failing download.
const QString kActionsFileKey = u"file/2026/report.pdf"_s;
// 600 KiB is twice the 300 KiB after which downloadToCache breaks a transfer off, so a broken
// attempt stops halfway, after some progress has been reported.
constexpr qsizetype kActionsFileBytes = 600 * 1024;

// A bubble's file actions beside another bubble's cache watcher of the same file.
constexpr auto kActionsScene = R"(
import QtQuick
import Brevant
Item {
    property alias actions: fileActions
    property alias otherView: otherWatcher
    MessageFileActions { id: fileActions }
    FileCacheWatcher { id: otherWatcher }
}
)";

// Whether the message is the user's own is not read from the sender set here: callers pass isOwn
// separately.
MessageModel fileActionsMessage(const QString &id, const QJsonObject &content)
{
    MessageModel message;
    message.objectId = id;
    message.conversationId = u"sc_a_b_1"_s;
    message.userId = u"u-han"_s;
    message.content = content;
    return message;
}

// A file that cannot be opened reads as empty. The callers compare with non-empty bytes, so a
// missing file fails the comparison.
QByteArray fileActionsBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// The file actions of a message bubble over the fake server's file routes, a
// file cache in a temporary folder, the chat store and the snack bars: where
// each action finds its file, what the store hears (progress, cache changes),
// the clipboard read back, the save dialog's proposed name, clearing the
// cached copy, the file a drag out carries, and a bubble gone meanwhile.
class TestMessageFileActions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fileReferenceByKind_data();
    void fileReferenceByKind();
    void downloadToCache_data();
    void downloadToCache();
    void downloadOfAFileCachedMeanwhileFetchesNothing();
    void copyingAnUncachedFileDownloadsItFirst();
    void copyingAFileThatCannotBeDownloaded();
    void saveAsOnMusicGoesThroughTheGeneralSave();
    void clearingTheCachedCopy();
    void anOwnOriginalIsNotTheCachesToClear();
    void aBubbleGoneMeanwhileShowsNothingButTellsTheOtherViews();
    void menuEntriesRunTheirActions_data();
    void menuEntriesRunTheirActions();
    void dragOutInfoByKind_data();
    void dragOutInfoByKind();
    void dragFetchesAnUncachedPictureFirst();
    void dragOfAFileThatCannotBeHadGivesNothing();
    void dragSuggestedName_data();
    void dragSuggestedName();

private:
    // Looked up in the scene on each call because the object lives and dies with m_scene. Neither
    // this nor otherView() may be called once the scene is reset.
    MessageFileActions *actions() const { return m_scene->property("actions").value<MessageFileActions *>(); }
    FileCacheWatcher *otherView() const { return m_scene->property("otherView").value<FileCacheWatcher *>(); }
    // Computes where a cached copy belongs; the file need not exist. Tests use it both to place a
    // copy and to check that none is there.
    QString cachePath(CacheFileType type, const QString &key) const
    {
        return m_f->fileManager->generateLocalPath(type, key);
    }
    void putInCache(CacheFileType type, const QString &key, const QByteArray &bytes);
    // Every change of the store's progress, as "<id> <percent>" or "<id> none".
    void recordProgress();

    QTemporaryDir m_settingsDir;
    // Rebuilt for each row, which is why tests can expect the store's cache counter and the
    // server's request count to start at 0.
    std::unique_ptr<FileSavingFixture> m_f;
    std::unique_ptr<DesktopOpenRecorder> m_desktop;
    // Shared with the save service, so a test can still set the answer and read the proposed names
    // after handing the dialog over.
    std::shared_ptr<FakeSaveFileDialog> m_dialog;
    // Built over the API and file manager that m_f provides, so it has to go before m_f does.
    std::unique_ptr<MediaSaveService> m_saves;
    std::unique_ptr<QQuickItem> m_scene;
    // Filled by the connection that recordProgress makes. The test object outlives the single
    // tests, so init clears the list to keep one row's entries out of the next.
    QStringList m_progress;
};

// Done once for the whole run, before init creates any service, so that what they store in
// settings is kept apart from the user's own.
void TestMessageFileActions::initTestCase()
{
    useTestSettings(m_settingsDir.path(), u"tst_message_file_actions"_s);
}

// Runs before each test and each data row. The services are installed before the scene is created,
// so the scene's MessageFileActions does not come to life without them.
void TestMessageFileActions::init()
{
    m_desktop = std::make_unique<DesktopOpenRecorder>();
    m_f = std::make_unique<FileSavingFixture>();
    QVERIFY(m_f->startForMessageViews());
    m_dialog = std::make_shared<FakeSaveFileDialog>();
    m_saves = std::make_unique<MediaSaveService>(m_f->chat.session.api, *m_f->fileManager, m_dialog);
    MessageFileActions::setServicesForTesting(m_f->fileManager.get(), &m_f->chat.session.api, m_saves.get());
    QString error;
    m_scene = m_f->createInPage(QByteArray(kActionsScene), QUrl(u"file:///brevant-test/file-actions.qml"_s), &error);
    QVERIFY2(m_scene, qPrintable(error));
    m_progress.clear();
}

// The order matters: the scene goes first because its objects use the installed services, then the
// installed pointers are cleared, and only then are the objects they pointed to destroyed. Freeing
// m_f earlier would leave those pointers dangling.
void TestMessageFileActions::cleanup()
{
    m_scene.reset();
    MessageFileActions::setServicesForTesting(nullptr, nullptr, nullptr);
    m_saves.reset();
    m_f.reset();
    m_desktop.reset();
}

// Writes straight to disk, past the file manager and the store, so the cache counter stays as it
// was. The bytes are flushed when the local QFile closes on return. A failed check inside leaves
// this helper alone; the calling test runs on.
void TestMessageFileActions::putInCache(CacheFileType type, const QString &key, const QByteArray &bytes)
{
    const QString path = cachePath(type, key);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Has to be called before the download starts, or the first percentages are missed. The connection
// ends with the store, which cleanup destroys.
void TestMessageFileActions::recordProgress()
{
    ChatProvider *chat = m_f->chat.store.get();
    connect(chat, &ChatProvider::downloadProgressChanged, this, [this, chat](const QString &id) {
        // The signal carries just the message ID, so the value is read back from the store. An
        // empty optional means that no download is shown, which is recorded as "none" and stays
        // distinct from 0 percent.
        const std::optional<int> percent = chat->downloadProgress(id);
        m_progress << id + u' ' + (percent ? QString::number(*percent) : u"none"_s);
    });
}

// fileKey says where to look for the file, in a form that depends on kind and ownership. The
// cacheType has to match the kind, since it decides which cache path is looked up.
void TestMessageFileActions::fileReferenceByKind_data()
{
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<bool>("isOwn");
    QTest::addColumn<QString>("fileKey");
    QTest::addColumn<QString>("cacheType");

    const QString base = u"BASE/"_s; // replaced by the server's file address
    QTest::newRow("own picture: its local path")
        << QJsonObject{{u"type"_s, u"image"_s}, {u"path"_s, u"/home/me/a.png"_s}, {u"url"_s, u"image/a.png"_s}} << true
        << u"/home/me/a.png"_s << u"image"_s;
    QTest::newRow("another user's picture: never their path, the full URL")
        << QJsonObject{{u"type"_s, u"image"_s}, {u"path"_s, u"/home/han/a.png"_s}, {u"url"_s, u"image/a.png"_s}}
        << false << base + u"image/a.png"_s << u"image"_s;
    // An empty path counts as none even on the user's own message, so the key falls through to the
    // server's address.
    QTest::newRow("own video without a path: the full URL")
        << QJsonObject{{u"type"_s, u"video"_s}, {u"path"_s, u""_s}, {u"url"_s, u"video/v.mp4"_s}} << true
        << base + u"video/v.mp4"_s << u"video"_s;
    // The URL stays relative here, while pictures and videos get the server's base in front.
    QTest::newRow("file: its path, else its URL as stored")
        << QJsonObject{{u"type"_s, u"file"_s}, {u"url"_s, u"file/r.pdf"_s}} << false << u"file/r.pdf"_s << u"file"_s;
    // The key stays empty although a URL is present. Callers therefore have to pass the URL along
    // as well, as the music save below does.
    QTest::newRow("music: its path, else nothing")
        << QJsonObject{{u"type"_s, u"music"_s}, {u"url"_s, u"music/s.mp3"_s}} << false << QString() << u"music"_s;
    QTest::newRow("voice: its path") << QJsonObject{{u"type"_s, u"audio"_s},
                                                    {u"path"_s, u"/tmp/v.m4a"_s},
                                                    {u"url"_s, u"audio/v.m4a"_s}}
                                     << true << u"/tmp/v.m4a"_s << u"audio"_s;
}

void TestMessageFileActions::fileReferenceByKind()
{
    QFETCH(QJsonObject, content);
    QFETCH(bool, isOwn);
    QFETCH(QString, fileKey);
    QFETCH(QString, cacheType);
    // Resolving "x" and dropping its last letter yields the server's base, so "BASE/image/a.png"
    // becomes the address that this run's server really has.
    fileKey.replace(u"BASE/"_s, m_f->chat.session.api.parseFileURL(u"x"_s).chopped(1));

    const QVariantMap reference =
        actions()->fileReferenceFor(QVariant::fromValue(fileActionsMessage(u"m-1"_s, content)), isOwn);
    QCOMPARE(reference.value(u"fileKey"_s).toString(), fileKey);
    QCOMPARE(reference.value(u"cacheType"_s).toString(), cacheType);
    QCOMPARE(reference.value(u"url"_s).toString(), content.value(u"url"_s).toString());
    // localPath is filled when a file is found on disk, whereas fileKey just names the place to
    // look. No row puts a file there, so it must be empty.
    QCOMPARE(reference.value(u"localPath"_s).toString(), QString());
}

// The count of 10 has to cover all attempts the downloader makes. Were it allowed more than that,
// a later attempt would succeed and the row would end in a cached file.
void TestMessageFileActions::downloadToCache_data()
{
    QTest::addColumn<bool>("served");
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("drops");
    QTest::newRow("served: percentages, then cleared, then cached") << true << 0 << 0;
    QTest::newRow("refused by the file routes (not found)") << false << 0 << 0;
    QTest::newRow("the server fails every attempt") << true << 10 << 0;
    QTest::newRow("every attempt breaks off after some percentages") << true << 0 << 10;
}

void TestMessageFileActions::downloadToCache()
{
    QFETCH(bool, served);
    QFETCH(int, failures);
    QFETCH(int, drops);
    // The faults take effect through serve alone, so the row that serves nothing ignores them and
    // fails because the file is not found.
    FakeFileFaults faults{.failFirst = failures};
    if (drops > 0) {
        // Each attempt starts over (no ranges) and breaks off past the first percentage.
        faults.ignoreRange = true;
        faults.dropAfterBytes = 300 * 1024;
        faults.dropTimes = drops;
    }
    if (served) m_f->serve(kActionsFileKey, QByteArray(kActionsFileBytes, 'd'), faults);
    recordProgress();
    // Compared afterwards as a difference: one more after a success, unchanged after a failure.
    const int counterBefore = m_f->chat.store->cacheStatusCounter();

    runTask(actions()->downloadMediaToCache(kActionsFileKey, kActionsFileKey, u"report.pdf"_s, CacheFileType::file,
                                            u"m-1"_s));

    // Whatever the end, no progress of the message is left behind.
    QCOMPARE(m_f->chat.store->downloadProgress(u"m-1"_s), std::nullopt);
    // Any single obstacle is enough for a failure: not served, refused attempts or broken
    // transfers.
    const bool ok = served && failures == 0 && drops == 0;
    // At least one percentage and the closing "none" must have been recorded. Otherwise the row
    // would prove nothing about clearing progress that had already been shown.
    if (drops > 0) QVERIFY2(m_progress.size() >= 2, qPrintable(m_progress.join(u", "_s)));
    if (ok) {
        QCOMPARE(m_f->snackBars(), QStringList{u"success: 文件已下载到缓存"_s});
        QCOMPARE(fileActionsBytes(cachePath(CacheFileType::file, kActionsFileKey)), QByteArray(kActionsFileBytes, 'd'));
        // One step per finished file, not one per percentage. Views look again when this counter
        // moves, so more steps would mean needless lookups.
        QCOMPARE(m_f->chat.store->cacheStatusCounter(), counterBefore + 1);
        QVERIFY2(m_progress.size() >= 2, qPrintable(m_progress.join(u", "_s)));
        // The last two entries fix the order: the download reaches 100 first and is cleared after
        // that. A progress left at 100 would stay on the bubble.
        QCOMPARE(m_progress.at(m_progress.size() - 2), u"m-1 100"_s);
        QCOMPARE(m_progress.constLast(), u"m-1 none"_s);
    } else {
        // The opener's own error only: nothing claims a download.
        const QStringList shown = m_f->snackBars();
        // However many attempts were made, the user sees one error and not one per attempt.
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.constFirst().startsWith(u"error: 下载文件失败: "_s), qPrintable(shown.constFirst()));
        QCOMPARE(m_f->chat.store->cacheStatusCounter(), counterBefore);
        // A transfer that broke off after 300 KiB must leave nothing at the cache path, since a
        // later lookup would take the partial file for a complete copy.
        QVERIFY(!QFileInfo::exists(cachePath(CacheFileType::file, kActionsFileKey)));
    }
}

// Covers a reference that has gone stale: it was taken before the file was cached, so the download
// has to check the disk again and not rely on the empty localPath.
void TestMessageFileActions::downloadOfAFileCachedMeanwhileFetchesNothing()
{
    m_f->serve(kActionsFileKey, QByteArray(kActionsFileBytes, 'd'));
    // The menu opened while the file was missing; another view has cached it since.
    const QVariantMap reference = actions()->fileReferenceFor(
        QVariant::fromValue(fileActionsMessage(
            u"m-1"_s, {{u"type"_s, u"file"_s}, {u"url"_s, kActionsFileKey}, {u"fileName"_s, u"report.pdf"_s}})),
        false);
    QCOMPARE(reference.value(u"localPath"_s).toString(), QString());
    putInCache(CacheFileType::file, kActionsFileKey, "cached");

    runTask(actions()->downloadMediaToCache(reference.value(u"fileKey"_s).toString(), kActionsFileKey, u"report.pdf"_s,
                                            CacheFileType::file, u"m-1"_s));

    QCOMPARE(m_f->snackBars(), QStringList{u"success: 文件已在缓存中"_s});
    // The file is served and could be fetched, so zero requests show that the cached copy was
    // taken.
    QCOMPARE(m_f->fileGets(), 0);
    // This action added nothing to the cache, and putInCache does not count, so no view is told to
    // look again.
    QCOMPARE(m_f->chat.store->cacheStatusCounter(), 0);
}

void TestMessageFileActions::copyingAnUncachedFileDownloadsItFirst()
{
    m_f->serve(kActionsFileKey, QByteArray(kActionsFileBytes, 'c'));
    // The clipboard belongs to the application and outlives the single tests. The known text
    // written first shows whether the copy replaced it.
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(u"before"_s);

    runTask(actions()->copyFileToClipboard(kActionsFileKey, kActionsFileKey, u"report.pdf"_s, CacheFileType::file));

    const QString local = cachePath(CacheFileType::file, kActionsFileKey);
    QCOMPARE(fileActionsBytes(local), QByteArray(kActionsFileBytes, 'c'));
    QCOMPARE(m_f->fileGets(), 1);
    // Copying had to fetch the file, and that counts as a cache change like an explicit download
    // does. The single snack bar still speaks of the copy, not of the download.
    QCOMPARE(m_f->chat.store->cacheStatusCounter(), 1);
    QCOMPARE(m_f->snackBars(), QStringList{u"success: 文件已复制，可在文件管理器中粘贴"_s});
    // What a file manager pastes: the URL list, the GNOME entry, and the path as text.
    const QMimeData *held = clipboard->mimeData();
    QVERIFY(held);
    const QUrl url = QUrl::fromLocalFile(local);
    QCOMPARE(held->urls(), QList<QUrl>{url});
    // Trimmed because entries in a text/uri-list end with a line break, which is not part of the
    // URL.
    QCOMPARE(held->data(u"text/uri-list"_s).trimmed(), url.toEncoded());
    // The first line of this format is the verb, "copy" as opposed to "cut", and the URL follows
    // on the next line. With "cut" a file manager would move the file out of the cache when
    // pasting.
    QCOMPARE(held->data(u"x-special/gnome-copied-files"_s), "copy\n" + url.toEncoded());
    QCOMPARE(held->text(), local);
}

// Nothing is served under the key, so the download that has to precede the copy fails.
void TestMessageFileActions::copyingAFileThatCannotBeDownloaded()
{
    QGuiApplication::clipboard()->setText(u"before"_s);

    runTask(actions()->copyFileToClipboard(kActionsFileKey, kActionsFileKey, u"report.pdf"_s, CacheFileType::file));

    // The opener's download error first, then why nothing was copied.
    const QStringList shown = m_f->snackBars();
    // Two messages are expected, and their order is part of the check: the cause comes before the
    // consequence.
    QCOMPARE(shown.size(), 2);
    QVERIFY2(shown.at(0).startsWith(u"error: 下载文件失败: "_s), qPrintable(shown.at(0)));
    QCOMPARE(shown.at(1), u"error: 文件下载失败，无法复制"_s);
    // The earlier clipboard content survives because it is replaced only once the file is at hand.
    QCOMPARE(QGuiApplication::clipboard()->text(), u"before"_s);
    QCOMPARE(m_f->chat.store->cacheStatusCounter(), 0);
}

void TestMessageFileActions::saveAsOnMusicGoesThroughTheGeneralSave()
{
    const QString key = u"music/2026/qingtian.mp3"_s;
    m_f->serve(key, QByteArray(4096, 'm'));
    QTemporaryDir out;
    // Stands for the user's choice in the dialog. The temporary folder is declared in the test so
    // that it still exists when the saved file is read back.
    m_dialog->answer = out.filePath(u"saved.mp3"_s);
    const MessageModel message = fileActionsMessage(
        u"m-9"_s, {{u"type"_s, u"music"_s}, {u"url"_s, key}, {u"fileName"_s, u"晴天.mp3"_s}, {u"title"_s, u"晴天"_s}});
    // Music without a path yields an empty fileKey, so the save has to find the file through the
    // URL passed next to it.
    const QVariantMap reference = actions()->fileReferenceFor(QVariant::fromValue(message), false);

    runTask(actions()->saveMediaToOtherPath(message, reference.value(u"fileKey"_s).toString(), key, u"晴天.mp3"_s,
                                            CacheFileType::music));

    // The general save, proposing the music's own file name.
    QCOMPARE(m_dialog->proposedNames, QStringList{u"晴天.mp3"_s});
    QCOMPARE(fileActionsBytes(out.filePath(u"saved.mp3"_s)), QByteArray(4096, 'm'));
    QCOMPARE(m_f->snackBars(), QStringList{u"success: 文件已保存到: "_s + out.filePath(u"saved.mp3"_s)});
}

// Starts with both sides knowing the file: the reference finds it on disk and the other bubble's
// watcher reports it as cached.
void TestMessageFileActions::clearingTheCachedCopy()
{
    putInCache(CacheFileType::file, kActionsFileKey, "cached");
    otherView()->setSource(kActionsFileKey);
    // The watcher must have seen the copy before it is cleared. Without this wait, the final check
    // for "not cached" could pass at once and prove nothing.
    QTRY_VERIFY(otherView()->cached());
    const QVariantMap reference = actions()->fileReferenceFor(
        QVariant::fromValue(fileActionsMessage(u"m-1"_s, {{u"type"_s, u"file"_s}, {u"url"_s, kActionsFileKey}})),
        false);
    const QString local = reference.value(u"localPath"_s).toString();
    QCOMPARE(local, cachePath(CacheFileType::file, kActionsFileKey));
    // Set because the file found is the cache's own copy at the cache's path. A found file alone
    // is not enough, as the next test shows.
    QVERIFY(reference.value(u"canClearCache"_s).toBool());
    QSignalSpy versions(actions(), &MessageFileActions::cacheVersionChanged);

    runTask(actions()->clearFileCache(local));

    QVERIFY(!QFileInfo::exists(local));
    QCOMPARE(m_f->snackBars(), QStringList{u"success: 缓存已清除"_s});
    // The version starts at 0 with each new scene, so 1 means a single bump for this bubble. The
    // store's counter tells the other bubbles.
    QCOMPARE(actions()->cacheVersion(), 1);
    QCOMPARE(versions.size(), 1);
    QCOMPARE(m_f->chat.store->cacheStatusCounter(), 1);
    // Another bubble of the same file looks again and finds it gone.
    QTRY_VERIFY(!otherView()->cached());
}

void TestMessageFileActions::anOwnOriginalIsNotTheCachesToClear()
{
    // The user's own picture, sent from a folder of theirs: found as "cached", yet not the cache's copy.
    QTemporaryDir pictures;
    const QString original = pictures.filePath(u"holiday.png"_s);
    QFile file(original);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("png");
    file.close();
    const QVariantMap reference = actions()->fileReferenceFor(
        QVariant::fromValue(fileActionsMessage(
            u"m-1"_s, {{u"type"_s, u"image"_s}, {u"path"_s, original}, {u"url"_s, u"image/holiday.png"_s}})),
        true);
    QCOMPARE(reference.value(u"localPath"_s).toString(), original);
    // Found and clearable are separate answers: the localPath is the user's original, and clearing
    // it would delete their only copy.
    QVERIFY(!reference.value(u"canClearCache"_s).toBool());

    // Called in spite of canClearCache being false, to show that the action itself refuses paths
    // outside the cache and does not depend on the menu hiding the entry.
    runTask(actions()->clearFileCache(original));

    QVERIFY(QFileInfo::exists(original));
    // The refusal is silent, and since nothing changed, neither the version nor the store's
    // counter moves.
    QCOMPARE(m_f->snackBars(), QStringList());
    QCOMPARE(actions()->cacheVersion(), 0);
    QCOMPARE(m_f->chat.store->cacheStatusCounter(), 0);
}

// Splits a download into what belongs to the bubble and what belongs to all views: the snack bar
// is dropped with the bubble, while the cached file, the cleared progress and the counter must
// still arrive.
void TestMessageFileActions::aBubbleGoneMeanwhileShowsNothingButTellsTheOtherViews()
{
    m_f->serve(kActionsFileKey, QByteArray(kActionsFileBytes, 'd'));
    // Set before the download starts. Otherwise the file could arrive before the scene is
    // destroyed, and the case would not be tested.
    m_f->files->hold(kActionsFileKey);
    recordProgress();
    bool done = false;
    // The closure outlives the coroutine, which reads its captures after each wait.
    const auto download = [&]() -> QCoro::Task<> {
        // Arguments named first: GCC 12 destroys temporaries built inside a co_await twice.
        const QString name = u"report.pdf"_s;
        const QString messageId = u"m-1"_s;
        co_await actions()->downloadMediaToCache(kActionsFileKey, kActionsFileKey, name, CacheFileType::file,
                                                 messageId);
        done = true;
    };
    // The task begins running on this call, up to its first wait. It is kept in a variable while
    // the event loop turns below.
    auto task = download();
    // Waits until the request has reached the server, so that the scene is destroyed in the middle
    // of the transfer and not before it.
    QTRY_COMPARE(m_f->files->getCount(kActionsFileKey), 1);
    // The row leaves the list while the file is on its way.
    m_scene.reset();
    m_f->files->release(kActionsFileKey);
    // The done flag is set after the co_await, so it also shows that the coroutine resumed and
    // ended although its bubble was gone.
    QTRY_VERIFY(done);

    QVERIFY(QFileInfo::exists(cachePath(CacheFileType::file, kActionsFileKey)));
    QCOMPARE(m_f->snackBars(), QStringList());
    QCOMPARE(m_f->chat.store->downloadProgress(u"m-1"_s), std::nullopt);
    // The file is in the cache now: the views of it still shown look again.
    QCOMPARE(m_f->chat.store->cacheStatusCounter(), 1);
}

// The row names are the menu's labels and the action column holds the identifiers that run()
// takes. An empty snackBar means that the test makes no check on snack bars; SAVED is replaced by
// the real target, whose temporary folder differs between runs.
void TestMessageFileActions::menuEntriesRunTheirActions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("cachedBefore");
    QTest::addColumn<QString>("snackBar");
    QTest::newRow("下载到本地") << u"download"_s << false << u"success: 文件已下载到缓存"_s;
    QTest::newRow("复制文件") << u"copy"_s << true << u"success: 文件已复制，可在文件管理器中粘贴"_s;
    QTest::newRow("用其他应用打开") << u"open"_s << true << u"success: 打开文件: report.pdf"_s;
    QTest::newRow("文件夹中显示") << u"showInFolder"_s << true << QString();
    QTest::newRow("清除缓存") << u"clearCache"_s << true << u"success: 缓存已清除"_s;
    QTest::newRow("另存为") << u"saveAs"_s << true << u"success: 文件已保存到: SAVED"_s;
}

void TestMessageFileActions::menuEntriesRunTheirActions()
{
    QFETCH(QString, action);
    QFETCH(bool, cachedBefore);
    QFETCH(QString, snackBar);
    const QString key = u"file/2026/report.pdf"_s;
    // Served even when a copy is cached, with the same bytes, so an action may take either source
    // without changing the outcome.
    m_f->serve(key, QByteArray(2048, 'r'));
    if (cachedBefore) putInCache(CacheFileType::file, key, QByteArray(2048, 'r'));
    QTemporaryDir out;
    m_dialog->answer = out.filePath(u"saved.pdf"_s);
    snackBar.replace(u"SAVED"_s, out.filePath(u"saved.pdf"_s));
    const QVariant message = QVariant::fromValue(
        fileActionsMessage(u"m-1"_s, {{u"type"_s, u"file"_s}, {u"url"_s, key}, {u"fileName"_s, u"report.pdf"_s}}));
    // The menu takes the file's reference as it opens, then runs the chosen entry.
    const QVariantMap reference = actions()->fileReferenceFor(message, false);
    // Confirms the starting point: the reference has a local path exactly in the rows that put a
    // copy in the cache.
    QCOMPARE(reference.value(u"localPath"_s).toString().isEmpty(), !cachedBefore);

    // Returns without a task to wait for, so the results are polled. The action must not rely on
    // the caller keeping anything alive.
    actions()->run(action, message, reference);

    const QString local = cachePath(CacheFileType::file, key);
    // Doubles as the wait for the action's end. The plain QCOMPARE checks below depend on it;
    // showInFolder has no snack bar to wait for and polls its own result instead.
    if (!snackBar.isEmpty()) QTRY_COMPARE(m_f->snackBars(), QStringList{snackBar});
    if (action == "open"_L1) QCOMPARE(m_desktop->opened(), QStringList{local});
    if (action == "showInFolder"_L1) QTRY_COMPARE(m_f->revealer->revealed, QStringList{local});
    if (action == "clearCache"_L1) QCOMPARE(actions()->cacheVersion(), 1);
    if (action == "download"_L1) QVERIFY(QFileInfo::exists(local));
    if (action == "saveAs"_L1) QCOMPARE(m_dialog->proposedNames, QStringList{u"report.pdf"_s});
    // Keeps the other entries from opening the file as a side effect of fetching, copying or
    // saving it.
    if (action != "open"_L1) QCOMPARE(m_desktop->opened(), QStringList());
}

void TestMessageFileActions::dragOutInfoByKind_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<bool>("isOwn");
    QTest::addColumn<bool>("draggable");
    QTest::addColumn<QString>("path");

    QTest::newRow("text: no drag") << u"text"_s << QJsonObject{{u"text"_s, u"hi"_s}} << true << false << QString();
    // Has a local path and is the user's own, yet still offers no drag: the kind decides before
    // any path is considered.
    QTest::newRow("voice: no drag") << u"audio"_s << QJsonObject{{u"path"_s, u"/tmp/v.m4a"_s}} << true << false
                                    << QString();
    QTest::newRow("location: no drag") << u"location"_s << QJsonObject{} << false << false << QString();
    QTest::newRow("own picture: its path")
        << u"image"_s << QJsonObject{{u"path"_s, u"/p/a.png"_s}, {u"url"_s, u"image/a.png"_s}} << true << true
        << u"/p/a.png"_s;
    QTest::newRow("another's picture: the full URL")
        << u"image"_s << QJsonObject{{u"path"_s, u"/p/a.png"_s}, {u"url"_s, u"image/a.png"_s}} << false << true
        << u"BASE/image/a.png"_s;
    QTest::newRow("file without a path: its URL")
        << u"file"_s << QJsonObject{{u"url"_s, u"file/r.pdf"_s}} << false << true << u"file/r.pdf"_s;
    // Draggable with an empty path are two separate answers: the drag is offered by kind, and
    // ensureLocalFileForDrag finds out later whether a file can be had.
    QTest::newRow("music without a path: nothing to look up yet")
        << u"music"_s << QJsonObject{{u"url"_s, u"music/s.mp3"_s}} << false << true << QString();
}

void TestMessageFileActions::dragOutInfoByKind()
{
    QFETCH(QString, kind);
    QFETCH(QJsonObject, content);
    QFETCH(bool, isOwn);
    QFETCH(bool, draggable);
    QFETCH(QString, path);
    path.replace(u"BASE/"_s, m_f->chat.session.api.parseFileURL(u"x"_s).chopped(1));

    // A static call with all inputs passed in, the kind included, so the content needs no type
    // here.
    const std::optional<MessageDragOutInfo> info =
        MessageFileActions::dragOutInfo(kind, content, isOwn, m_f->chat.session.api);
    QCOMPARE(info.has_value(), draggable);
    if (info) QCOMPARE(info->path, path);
}

void TestMessageFileActions::dragFetchesAnUncachedPictureFirst()
{
    const QString key = u"image/2026/photo.png"_s;
    m_f->serve(key, QByteArray(2048, 'p'));
    // The content has a URL but no path, and the message is not the user's own, so the info can
    // only point to the server.
    const std::optional<MessageDragOutInfo> info =
        MessageFileActions::dragOutInfo(u"image"_s, {{u"url"_s, key}}, false, m_f->chat.session.api);
    QVERIFY(info);

    const QString local = runTask(actions()->ensureLocalFileForDrag(*info));

    // Into the picture cache, and every view of it told.
    QCOMPARE(local, cachePath(CacheFileType::image, key));
    QCOMPARE(fileActionsBytes(local), QByteArray(2048, 'p'));
    // A fetch for a drag counts as a cache change, just like a download from the menu, so other
    // bubbles of the picture notice it.
    QCOMPARE(m_f->chat.store->cacheStatusCounter(), 1);
    // A second drag takes the cached copy without asking the server.
    QCOMPARE(runTask(actions()->ensureLocalFileForDrag(*info)), local);
    // Still one request after two drags: the second was answered from disk.
    QCOMPARE(m_f->fileGets(), 1);
}

// Two ways to end without a file. The first has a URL that the server does not know and fails on
// fetching; the second has neither path nor URL, so there is nothing to ask for. Both are
// draggable kinds, so the info exists and the empty string is what tells the caller to give up.
void TestMessageFileActions::dragOfAFileThatCannotBeHadGivesNothing()
{
    const std::optional<MessageDragOutInfo> missing =
        MessageFileActions::dragOutInfo(u"file"_s, {{u"url"_s, u"file/missing.pdf"_s}}, false, m_f->chat.session.api);
    QVERIFY(missing);
    QCOMPARE(runTask(actions()->ensureLocalFileForDrag(*missing)), QString());
    const std::optional<MessageDragOutInfo> nowhere =
        MessageFileActions::dragOutInfo(u"music"_s, {}, false, m_f->chat.session.api);
    QVERIFY(nowhere);
    QCOMPARE(runTask(actions()->ensureLocalFileForDrag(*nowhere)), QString());
    // Neither failure added a file, so no view is told to look again.
    QCOMPARE(m_f->chat.store->cacheStatusCounter(), 0);
}

void TestMessageFileActions::dragSuggestedName_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("localPath");
    QTest::addColumn<QString>("suggested");
    // The message's name wins even though the cached file is called abc.pdf, so the drop target
    // sees the name the sender gave.
    QTest::newRow("the file's own name first") << u"报告.pdf"_s << u"/c/file/x/abc.pdf"_s << u"报告.pdf"_s;
    QTest::newRow("no name: the last segment after /") << QString() << u"/c/file/x/abc.pdf"_s << u"abc.pdf"_s;
    QTest::newRow("no name: the last segment after \\") << QString() << u"C:\\cache\\file\\abc.pdf"_s << u"abc.pdf"_s;
    // The separators alternate, and the last one of either sort counts: the cut after "x/" leaves
    // abc.pdf. Splitting at the running platform's separator alone would fail the rows with
    // backslashes on Linux.
    QTest::newRow("no name, both separators") << QString() << u"C:\\cache/file\\x/abc.pdf"_s << u"abc.pdf"_s;
}

// Works on the strings alone, so the paths need not exist. The other fields of the info keep their
// defaults because the name depends on fileName and localPath.
void TestMessageFileActions::dragSuggestedName()
{
    QFETCH(QString, fileName);
    QFETCH(QString, localPath);
    QFETCH(QString, suggested);
    MessageDragOutInfo info;
    info.fileName = fileName;
    QCOMPARE(MessageFileActions::dragSuggestedName(info, localPath), suggested);
}

BREVANT_TEST_MAIN(TestMessageFileActions)
#include "tst_message_file_actions.moc"

/*
 * Tests the disk side of FileManager in a real temporary folder: turning a URL into a path below
 * the cache root, then finding, listing, measuring and deleting what lies there. init() gives a
 * test a manager with no cache tree yet; the test writes files at known places and asks the
 * manager about them. Two rules run through the expected values: a file is stored in the folder of
 * the category asked for, while the walks class it by its extension. Walks and clears are
 * asynchronous, so runTask() runs them to their end. No test here starts a download.
 */
#include "core/services/file_manager.h"
#include "fake_file_revealer.h"
#include "run_task.h"
#include "scoped_clock.h"
#include "test_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// These types are columns of the data tables below, and QTest stores a column's cells by their
// meta type.
Q_DECLARE_METATYPE(CacheFileType::Value)
Q_DECLARE_METATYPE(CacheSortField)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {
// Start of the test URLs. What follows /im/v1/file/ is the storage key, from which the cache path
// is made.
const QString kCacheServer = u"http://127.0.0.1:9/im/v1/file/"_s;

// Creates or overwrites a file of exactly size bytes, along with its parent folders. The content
// is filler, so tests tell copies apart by size. A failed QVERIFY returns from this helper alone:
// the test is marked as failed, but its next line still runs.
void writeFile(const QString &path, qint64 size)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(QByteArray(size, 'x')), size);
}

// Both paths are normalised as text, so a/b/../c counts as a/c. The slash put behind the folder
// keeps /x/cache2/a out of /x/cache, and a folder is not inside itself.
bool isInsideFolder(const QString &path, const QString &folder)
{
    return QDir::cleanPath(path).startsWith(QDir::cleanPath(folder) + u'/');
}
} // namespace

// The cache tree: where files go, how they are found, listed, measured and
// deleted. Downloads are tst_file_download's.
class TestFileCache : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaultTimings();
    void cacheTreeUnderDocuments();
    void generateLocalPath_data();
    void generateLocalPath();
    void getKey();
    void isLocalFilePath_data();
    void isLocalFilePath();
    void lookupOrder();
    void lookupByLocalPath();
    void deleteByUrlOrPath_data();
    void deleteByUrlOrPath();
    void walksSortByExtensionNotFolder();
    void listingSorts_data();
    void listingSorts();
    void walksOfAMissingCache();
    void clearAllCache();
    void cacheFileRecord();
    void formatFileSize_data();
    void formatFileSize();
    void openContainingFolder();

private:
    // Spelled out here rather than asked of the manager, so the tests pin the layout on disk.
    // Asking getCacheDirectory() would also create a folder.
    QString root() const { return m_documents->path() + u"/brevant/cache"_s; }

    std::unique_ptr<QTemporaryDir> m_documents;
    // Shared with the manager, so a test can change its answer or read what was revealed after the
    // manager has been built.
    std::shared_ptr<FakeFileRevealer> m_revealer;
    std::unique_ptr<FileManager> m_manager;
};

// QTest calls this before each test function and each data row, so no row sees the files of
// another.
void TestFileCache::init()
{
    m_documents = std::make_unique<QTemporaryDir>();
    QVERIFY(m_documents->isValid());
    m_revealer = std::make_shared<FakeFileRevealer>();
    m_manager =
        std::make_unique<FileManager>(FileManagerOptions{.documentsDir = m_documents->path(), .revealer = m_revealer});
}

void TestFileCache::cleanup()
{
    // The manager goes before its folder, which QTemporaryDir deletes from the disk when it is
    // destroyed.
    m_manager.reset();
    m_documents.reset();
}

void TestFileCache::defaultTimings()
{
    const FileManagerTimings timings;
    QCOMPARE(timings.connectTimeout, 300s);
    QCOMPARE(timings.receiveTimeout, 600s);
    QCOMPARE(timings.sendTimeout, 300s);
    QCOMPARE(timings.retryWaitUnit, 2s); // waits of 2 s, then 8 s
    QCOMPARE(FileManager::kMaxConcurrentDownloads, 3);
    // The download tests count three GETs when the server keeps failing, the first attempt
    // included, which leaves room for the two waits above.
    QCOMPARE(FileManager::kMaxRetries, 3);
}

void TestFileCache::cacheTreeUnderDocuments()
{
    // Asking for the folder is what creates it, so this call has to come before the isDir() check.
    QCOMPARE(m_manager->getCacheDirectory(CacheFileType::music), root() + u"/music"_s);
    QVERIFY(QFileInfo(root() + u"/music"_s).isDir());
    QVERIFY(!QFileInfo::exists(root() + u"/image"_s)); // each folder made when first asked for
}

// Taken together the rows describe one procedure: cut the key out of the URL, split it at slashes,
// take off a leading piece that names the category, drop empty and dot-dot folders, turn forbidden
// characters into underscores, and put the rest below the category's folder.
void TestFileCache::generateLocalPath_data()
{
    QTest::addColumn<CacheFileType::Value>("type");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected"); // below the cache root

    QTest::newRow("server folders kept") << CacheFileType::image << kCacheServer + u"image/2024/05/a.png"_s
                                         << u"image/2024/05/a.png"_s;
    QTest::newRow("forbidden character in the name")
        << CacheFileType::image << kCacheServer + u"image/2024/a?.png"_s << u"image/2024/a_.png"_s;
    // Seven characters become seven underscores: a run is not shortened, and the dot of the
    // extension stays.
    QTest::newRow("all eight forbidden characters")
        << CacheFileType::file << kCacheServer + u"a<>:\"|?*.txt"_s << u"file/a_______.txt"_s;
    // The first image is taken off as the category, both .. pieces are dropped rather than
    // resolved, and x.exe is left.
    QTest::newRow("dot-dot pieces dropped")
        << CacheFileType::image << kCacheServer + u"image/../../x.exe"_s << u"image/x.exe"_s;
    QTest::newRow("dot-dot deep") << CacheFileType::file << kCacheServer + u"a/../../../../../etc/passwd"_s
                                  << u"file/a/etc/passwd"_s;
    // A backslash does not separate pieces. ..\..\x.exe is a single piece, so its dots stay and
    // its two backslashes become underscores.
    QTest::newRow("backslashes become _")
        << CacheFileType::file << kCacheServer + u"..\\..\\x.exe"_s << u"file/.._.._x.exe"_s;
    QTest::newRow("backslashes in folders")
        << CacheFileType::file << kCacheServer + u"a\\..\\b/c.txt"_s << u"file/a_.._b/c.txt"_s;
    // The empty pieces made by the extra slashes are dropped, so the path cannot start again at
    // the root of the file system.
    QTest::newRow("absolute server path")
        << CacheFileType::file << kCacheServer + u"//etc/passwd"_s << u"file/etc/passwd"_s;
    // The last piece has to yield a file name, so .. becomes _ here, where a folder of that name
    // would be dropped. The empty last piece of the next row gets the same name.
    QTest::newRow("name of dots") << CacheFileType::file << kCacheServer + u"a/.."_s << u"file/a/_"_s;
    QTest::newRow("empty name") << CacheFileType::file << kCacheServer + u"a/"_s << u"file/a/_"_s;
    // The tab and the embedded NUL turn into one underscore each. The _s literal carries its
    // length, so the text goes on after the NUL.
    QTest::newRow("control characters") << CacheFileType::file << kCacheServer + u"a\tb/c\u0000d.txt"_s
                                        << u"file/a_b/c_d.txt"_s;
    // Without /im/v1/file/ the whole URL serves as the key: https: becomes https_, the empty piece
    // between the two slashes goes, and the host becomes a folder.
    QTest::newRow("URL without the file path")
        << CacheFileType::file << u"https://cdn.example.com/f/a.pdf"_s << u"file/https_/cdn.example.com/f/a.pdf"_s;
    QTest::newRow("bare storage key") << CacheFileType::video << u"video/2024/clip.mp4"_s << u"video/2024/clip.mp4"_s;
    // Of image/image/a.png only the first image is taken off, which leaves image/a.png below the
    // image folder.
    QTest::newRow("the category piece dropped once")
        << CacheFileType::image << kCacheServer + u"image/image/a.png"_s << u"image/image/a.png"_s;
    QTest::newRow("category piece, any case")
        << CacheFileType::image << kCacheServer + u"IMAGE/a.png"_s << u"image/a.png"_s;
    // For music a leading audio piece counts as the category too, hence music/song.mp3 and not
    // music/audio/song.mp3.
    QTest::newRow("music from an audio folder")
        << CacheFileType::music << kCacheServer + u"audio/song.mp3"_s << u"music/song.mp3"_s;
    QTest::newRow("other category's folder kept")
        << CacheFileType::file << kCacheServer + u"image/a.png"_s << u"file/image/a.png"_s;
    // The key starts after the last /im/v1/file/, so the x in front of it is cut away as well.
    QTest::newRow("after the last file path")
        << CacheFileType::file << kCacheServer + u"x/im/v1/file/y.txt"_s << u"file/y.txt"_s;
}

void TestFileCache::generateLocalPath()
{
    QFETCH(CacheFileType::Value, type);
    QFETCH(QString, url);
    QFETCH(QString, expected);

    const QString path = m_manager->generateLocalPath(type, url);
    QCOMPARE(path, root() + u'/' + expected);
    // Whatever the server path holds, the file stays in its category's folder.
    QVERIFY(isInsideFolder(path, m_manager->getCacheDirectory(type)));
}

void TestFileCache::getKey()
{
    QCOMPARE(FileManager::getKey(kCacheServer + u"image/a.png"_s), u"image/a.png"_s);
    // Without the file path the URL comes back whole, which is why such a URL gets an https_
    // folder in the table above.
    QCOMPARE(FileManager::getKey(u"https://cdn/x.png"_s), u"https://cdn/x.png"_s);
}

void TestFileCache::isLocalFilePath_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");

    // A drive counts when a slash or backslash follows the colon, so the bare C: below does not.
    // The text decides: none of these files has to exist.
    QTest::newRow("drive, backslash") << u"C:\\a"_s << true;
    QTest::newRow("drive, slash") << u"C:/a"_s << true;
    QTest::newRow("absolute") << u"/tmp/a"_s << true;
    QTest::newRow("file URL") << u"file:///a"_s << true;
    QTest::newRow("bare drive") << u"C:"_s << false;
    QTest::newRow("short") << u"ab"_s << false;
    // A key contains slashes but does not begin with one, which tells it from an absolute path.
    QTest::newRow("storage key") << u"im/v1/file/x"_s << false;
    QTest::newRow("http URL") << u"http://h/a"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void TestFileCache::isLocalFilePath()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(FileManager::isLocalFilePath(text), expected);
}

void TestFileCache::lookupOrder()
{
    const QString url = kCacheServer + u"shared/song.mp3"_s;
    QVERIFY(!m_manager->getCachedFile(url));
    QVERIFY(!m_manager->isFileCached(url));

    // Three copies under one key, with sizes 5, 4 and 3 to tell them apart. They are written in
    // the reverse of the search order, so the copy found first is the one written last.
    writeFile(m_manager->generateLocalPath(CacheFileType::file, url), 5);
    writeFile(m_manager->generateLocalPath(CacheFileType::music, url), 4);
    writeFile(m_manager->generateLocalPath(CacheFileType::video, url), 3);

    // Without a category: image, video, audio, music, file; the category is the extension's.
    auto found = m_manager->getCachedFile(url);
    QVERIFY(found);
    QCOMPARE(found->localPath, root() + u"/video/shared/song.mp3"_s);
    QCOMPARE(found->id, url);
    QCOMPARE(found->fileName, u"song.mp3"_s);
    QCOMPARE(found->fileSize, 3);
    // The copy lies in the video folder, yet its .mp3 extension makes the record's type music.
    QCOMPARE(int(found->fileType), int(CacheFileType::music));
    QCOMPARE(m_manager->getCachedFilePath(url), found->localPath);

    // With the video copy gone, the search moves on to the music folder, which comes ahead of
    // file.
    QVERIFY(QFile::remove(found->localPath));
    QCOMPARE(m_manager->getCachedFilePath(url), root() + u"/music/shared/song.mp3"_s);

    // With a category: only its folder, and the record carries that category.
    found = m_manager->getCachedFile(url, CacheFileType::file);
    QVERIFY(found);
    QCOMPARE(found->localPath, root() + u"/file/shared/song.mp3"_s);
    QCOMPARE(int(found->fileType), int(CacheFileType::file));
    // A given category has no fallback: the music and file copies still exist, but the image
    // folder holds none.
    QVERIFY(!m_manager->getCachedFile(url, CacheFileType::image));
}

void TestFileCache::lookupByLocalPath()
{
    const QString local = m_documents->path() + u"/elsewhere/note.txt"_s;
    writeFile(local, 7);
    // An existing local file is answered for directly, even outside the cache, and its path
    // doubles as the record's id.
    const auto found = m_manager->getCachedFile(local);
    QVERIFY(found);
    QCOMPARE(found->id, local);
    QCOMPARE(found->localPath, local);
    QCOMPARE(found->fileSize, 7);
    QCOMPARE(int(found->fileType), int(CacheFileType::file));
    QVERIFY(found->createdAt.isValid());

    // A local path that does not exist is looked for like a key.
    const QString missing = u"/im/v1/file/ghost.png"_s;
    QVERIFY(!m_manager->getCachedFile(missing));
    // The leading slash makes this text look like a local path, but it also contains /im/v1/file/.
    // What follows, ghost.png, is the key, and it is found in the image folder.
    writeFile(m_manager->generateLocalPath(CacheFileType::image, missing), 1);
    QCOMPARE(m_manager->getCachedFilePath(missing), root() + u"/image/ghost.png"_s);
}

void TestFileCache::deleteByUrlOrPath_data()
{
    QTest::addColumn<QString>("target");    // relative to the documents folder, or a URL
    QTest::addColumn<QStringList>("files"); // relative to the documents folder
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<bool>("inCache"); // isInCache() of the target

    const QString cached = u"brevant/cache/file/a.txt"_s;
    QTest::newRow("local path outside the cache is left alone")
        << u"@/notes/a.txt"_s << QStringList{u"notes/a.txt"_s} << QStringList{u"notes/a.txt"_s} << false;
    // From cache/file the three .. pieces lead up to cache, brevant and the documents folder, so
    // the target is notes/a.txt although its text begins with the cache root.
    QTest::newRow("climbing out of the cache is outside it")
        << u"@/brevant/cache/file/../../../notes/a.txt"_s << QStringList{u"notes/a.txt"_s, cached}
        << QStringList{u"notes/a.txt"_s, cached} << false;
    // Comparing beginnings without a closing slash would take cache2 for a part of cache.
    QTest::newRow("a sibling folder that starts alike is outside")
        << u"@/brevant/cache2/a.txt"_s << QStringList{u"brevant/cache2/a.txt"_s}
        << QStringList{u"brevant/cache2/a.txt"_s} << false;
    QTest::newRow("local path inside the cache") << u"@/"_s + cached << QStringList{cached} << QStringList{} << true;
    // The key x/a.txt is looked up in the categories' folders, so both the image and the file copy
    // go. The file/a.txt copy has another key and stays. A URL is not a path in the cache, hence
    // false in the last column.
    QTest::newRow("URL: every category's copy")
        << kCacheServer + u"x/a.txt"_s
        << QStringList{u"brevant/cache/image/x/a.txt"_s, u"brevant/cache/file/x/a.txt"_s, cached} << QStringList{cached}
        << false;
}

void TestFileCache::deleteByUrlOrPath()
{
    QFETCH(QString, target);
    QFETCH(QStringList, files);
    QFETCH(QStringList, kept);
    QFETCH(bool, inCache);

    const QString documents = m_documents->path();
    for (const QString &file : files)
        writeFile(documents + u'/' + file, 1);
    // QTest fills the table before init() has made the row's folder, so the rows write @ for it
    // and the real path goes in here. The URL row has no @ and stays as it is.
    target.replace(u"@"_s, documents);
    // Whether the target is the cache's own copy, as the deletion decides it.
    QCOMPARE(m_manager->isInCache(target), inCache);
    m_manager->deleteCachedFileByUrl(target);
    for (const QString &file : files)
        QCOMPARE(QFileInfo::exists(documents + u'/' + file), kept.contains(file));
}

void TestFileCache::walksSortByExtensionNotFolder()
{
    writeFile(root() + u"/image/a.png"_s, 10);
    writeFile(root() + u"/audio/2024-05/voice.m4a"_s, 20); // a voice message: counted as music
    writeFile(root() + u"/music/s.mp3"_s, 30);
    writeFile(root() + u"/file/doc.pdf"_s, 40);
    writeFile(root() + u"/video/sub/clip.mp4"_s, 50);
    writeFile(root() + u"/image/odd.mp4"_s, 60); // a video in the image folder is a video

    // Both .m4a and .mp3 count as music, so audio comes out at 0 although the audio folder holds a
    // file.
    QCOMPARE(runTask(m_manager->getCacheFileCount(CacheFileType::audio)), 0);
    QCOMPARE(runTask(m_manager->getCacheFileCount(CacheFileType::music)), 2);
    QCOMPARE(runTask(m_manager->getCacheFileCount(CacheFileType::video)), 2);

    const auto sizes = runTask(m_manager->getCacheSizeByType());
    // Sums by extension: video is 50 + 60 and music 20 + 30. Audio is listed with 0 rather than
    // left out, and the five together make 210.
    const QMap<CacheFileType::Value, qint64> expected{{CacheFileType::image, 10},
                                                      {CacheFileType::video, 110},
                                                      {CacheFileType::audio, 0},
                                                      {CacheFileType::music, 50},
                                                      {CacheFileType::file, 40}};
    QCOMPARE(sizes, expected);
    QCOMPARE(runTask(m_manager->getTotalCacheSize()), 210);

    const auto music = runTask(m_manager->getCachedFiles(true, CacheFileType::music, CacheSortField::fileName));
    QCOMPARE(music.size(), 2);
    // By name s.mp3 comes before voice.m4a. These files were put there without a URL, so a listed
    // record has its path as id.
    QCOMPARE(music[0].localPath, root() + u"/music/s.mp3"_s);
    QCOMPARE(music[0].id, music[0].localPath);
    QCOMPARE(music[1].fileName, u"voice.m4a"_s);
    QCOMPARE(int(music[1].fileType), int(CacheFileType::music));
    QCOMPARE(music[1].fileSize, 20);
    QVERIFY(runTask(m_manager->getCachedFiles(true, CacheFileType::audio, CacheSortField::fileName)).isEmpty());

    // Clearing follows the same classes as counting, so clearing audio spares the voice message
    // and clearing music takes it out of the audio folder. The audio clear has to come first, or
    // there would be no file left for it to spare.
    runTask(m_manager->clearCacheByType(CacheFileType::audio));
    QVERIFY(QFileInfo::exists(root() + u"/audio/2024-05/voice.m4a"_s));
    runTask(m_manager->clearCacheByType(CacheFileType::music));
    QVERIFY(!QFileInfo::exists(root() + u"/audio/2024-05/voice.m4a"_s));
    QVERIFY(!QFileInfo::exists(root() + u"/music/s.mp3"_s));
    // The 210 from before less the 50 of music.
    QCOMPARE(runTask(m_manager->getTotalCacheSize()), 160);
}

// Read in one direction, the four fields put the files in four different orders, so sorting by a
// wrong field fails the row.
void TestFileCache::listingSorts_data()
{
    QTest::addColumn<CacheSortField>("sortBy");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QStringList>("expected");

    // b.png: 300 bytes, oldest; A.png: 100 bytes, newest; c.png: 200 bytes.
    // Last access runs the other way round: c, b, A.
    QTest::newRow("name, ascending, case-sensitive")
        << CacheSortField::fileName << true << QStringList{u"A.png"_s, u"b.png"_s, u"c.png"_s};
    QTest::newRow("name, descending") << CacheSortField::fileName << false
                                      << QStringList{u"c.png"_s, u"b.png"_s, u"A.png"_s};
    QTest::newRow("size, ascending") << CacheSortField::fileSize << true
                                     << QStringList{u"A.png"_s, u"c.png"_s, u"b.png"_s};
    // createdAt follows the file's modification time here: A.png on day 2, c.png on day 1, b.png
    // on day 0.
    QTest::newRow("modified, descending")
        << CacheSortField::createdAt << false << QStringList{u"A.png"_s, u"c.png"_s, u"b.png"_s};
    QTest::newRow("accessed, ascending") << CacheSortField::accessedAt << true
                                         << QStringList{u"c.png"_s, u"b.png"_s, u"A.png"_s};
}

void TestFileCache::listingSorts()
{
    QFETCH(CacheSortField, sortBy);
    QFETCH(bool, ascending);
    QFETCH(QStringList, expected);

    // Ten days back, so that day 3, the latest offset used, still lies in the past.
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-10);
    // Name, size, then the days after base for modification and for access.
    const QList<std::tuple<QString, qint64, int, int>> files{
        {u"b.png"_s, 300, 0, 2}, {u"A.png"_s, 100, 2, 3}, {u"c.png"_s, 200, 1, 1}};
    for (const auto &[name, size, modifiedDay, accessedDay] : files) {
        const QString path = root() + u"/image/"_s + name;
        writeFile(path, size);
        QFile file(path);
        // setFileTime() needs an open file. ReadWrite keeps the content, where WriteOnly alone
        // would empty it and spoil the sort by size. The times are set after the content, since
        // writing moves the modification time.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(base.addDays(modifiedDay), QFileDevice::FileModificationTime));
        QVERIFY(file.setFileTime(base.addDays(accessedDay), QFileDevice::FileAccessTime));
    }
    QStringList names;
    for (const auto &record : runTask(m_manager->getCachedFiles(ascending, std::nullopt, sortBy)))
        names.append(record.fileName);
    QCOMPARE(names, expected);
}

void TestFileCache::walksOfAMissingCache()
{
    // Building the manager creates no folder, and the calls below depend on starting without one.
    QVERIFY(!QFileInfo::exists(root()));
    QVERIFY(runTask(m_manager->getCachedFiles(true, std::nullopt, CacheSortField::fileName)).isEmpty());
    QCOMPARE(runTask(m_manager->getCacheFileCount(CacheFileType::file)), 0);
    // The map has its five categories even with nothing on disk, so a caller finds an entry for
    // each.
    QCOMPARE(runTask(m_manager->getCacheSizeByType()).size(), 5);
    QCOMPARE(runTask(m_manager->getTotalCacheSize()), 0);
    runTask(m_manager->clearCacheByType(CacheFileType::file));
    runTask(m_manager->clearAllCache());
    // Neither walking nor clearing may create the tree as a side effect.
    QVERIFY(!QFileInfo::exists(root()));
}

void TestFileCache::clearAllCache()
{
    writeFile(root() + u"/image/2024/a.png"_s, 1);
    writeFile(root() + u"/file/b.txt"_s, 1);
    const QString outside = m_documents->path() + u"/brevant/keep.txt"_s;
    writeFile(outside, 1);
    runTask(m_manager->clearAllCache());
    // An existing root stays behind as an empty folder. Hidden entries are checked as well, since
    // a plain listing would pass over them, and keep.txt, one level above the cache, has to
    // survive.
    QVERIFY(QFileInfo(root()).isDir());
    QVERIFY(QDir(root()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    QVERIFY(QFileInfo::exists(outside));
}

void TestFileCache::cacheFileRecord()
{
    // Holds the clock at one instant for this scope, so the record's times can be compared
    // exactly.
    const ScopedClock clock(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC));
    const QString url = kCacheServer + u"image/a.png"_s;
    const QString path = m_manager->generateLocalPath(CacheFileType::image, url);
    // cacheFile() does not write the file: with none at the path it gives no record, and the same
    // call succeeds once the file is there.
    QVERIFY(!m_manager->cacheFile(u"a.png"_s, 3, CacheFileType::image, path, url));
    writeFile(path, 3);
    const auto record = m_manager->cacheFile(u"a.png"_s, 3, CacheFileType::image, path, url);
    QVERIFY(record);
    QCOMPARE(record->id, url);
    QCOMPARE(record->localPath, path);
    QCOMPARE(record->createdAt, clock.instant());
    QCOMPARE(record->accessedAt, clock.instant());
}

void TestFileCache::formatFileSize_data()
{
    QTest::addColumn<std::optional<qint64>>("bytes");
    QTest::addColumn<QString>("expected");

    // A missing size, zero and a negative size all read as 0 KB, not 0 B.
    QTest::newRow("absent") << std::optional<qint64>() << u"0 KB"_s;
    QTest::newRow("0") << std::optional<qint64>(0) << u"0 KB"_s;
    QTest::newRow("negative") << std::optional<qint64>(-5) << u"0 KB"_s;
    // Just below 1024 the count stays whole, in bytes. The next row shows the division: 1536 /
    // 1024 = 1.5, with one decimal.
    QTest::newRow("1023") << std::optional<qint64>(1023) << u"1023 B"_s;
    QTest::newRow("1536") << std::optional<qint64>(1536) << u"1.5 KB"_s;
    QTest::newRow("1 MiB") << std::optional<qint64>(1048576) << u"1.0 MB"_s;
    // 5 × 1073741824 is 5368709120 bytes, and divided by 1048576 that is 5120. The LL keeps the
    // product out of int, where it would overflow.
    QTest::newRow("5 GiB: no GB step") << std::optional<qint64>(5 * 1073741824LL) << u"5120.0 MB"_s;
}

void TestFileCache::formatFileSize()
{
    QFETCH(std::optional<qint64>, bytes);
    QFETCH(QString, expected);
    QCOMPARE(FileManager::formatFileSize(bytes), expected);
}

void TestFileCache::openContainingFolder()
{
    const QString path = root() + u"/file/a.txt"_s;
    // With no file at the path the answer is false and the revealer is not asked, as its empty
    // list shows.
    QVERIFY(!runTask(m_manager->openContainingFolder(path)));
    QVERIFY(m_revealer->revealed.isEmpty()); // nothing to show

    writeFile(path, 1);
    QVERIFY(runTask(m_manager->openContainingFolder(path)));
    QCOMPARE(m_revealer->revealed, QStringList{path});
    // The file exists now, so the false below is the revealer's own answer handed through.
    m_revealer->answer = false;
    QVERIFY(!runTask(m_manager->openContainingFolder(path)));
}

BREVANT_TEST_GUILESS_MAIN(TestFileCache)
#include "tst_file_cache.moc"

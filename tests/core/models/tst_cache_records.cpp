/*
 * Pins down the lookup tables and text forms of the file cache: categories, extensions, MIME
 * types, sizes, sort fields and download tasks. Most tests are pairs, a _data() function that
 * fills the table and a body that checks one row of it. They are pure value checks that need
 * neither an event loop nor files on disk. Several tables look up the same file name by different
 * rules, so an extension added to one may be missing from another, and some rows expect just that.
 */
#include "core/models/cache_file_extension_info.h"
#include "core/models/cache_file_model.h"
#include "core/models/cache_file_type.h"
#include "core/models/cache_sort_field.h"
#include "core/models/download_status.h"
#include "core/models/download_task.h"
#include "core/models/mfile.h"
#include "test_registry.h"

#include <QColor>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;

// The category is a class around a nested plain enum. The enum is what the rows carry, and it
// needs this registration to be used as a column.
Q_DECLARE_METATYPE(CacheFileType::Value)

// The cache categories, their tables and the small file records.
class TestCacheRecords : public QObject
{
    Q_OBJECT

private slots:
    void categoryAttributes_data();
    void categoryAttributes();
    void fromExtension_data();
    void fromExtension();
    void fromFileName_data();
    void fromFileName();
    void extensionInfo_data();
    void extensionInfo();
    void mimeType_data();
    void mimeType();
    void fileSizeFormatted_data();
    void fileSizeFormatted();
    void textForms();
    void newDownloadTask();
};

void TestCacheRecords::categoryAttributes_data()
{
    QTest::addColumn<CacheFileType::Value>("type");
    // The position of the category in CacheFileType::values(). Reordering that list breaks these
    // rows.
    QTest::addColumn<int>("ordinal");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("messageType");

    // QColor built from a plain 0xRRGGBB number ignores the alpha bits and is opaque. The test
    // body checks the category's alpha separately, so a colour written with a zero alpha cannot
    // slip in.
    QTest::newRow("image") << CacheFileType::image << 0 << u"image"_s << u"图片"_s << QColor(0x2196F3) << u"image"_s;
    QTest::newRow("video") << CacheFileType::video << 1 << u"video"_s << u"视频"_s << QColor(0x9C27B0) << u"video"_s;
    QTest::newRow("audio") << CacheFileType::audio << 2 << u"audio"_s << u"语音"_s << QColor(0xFF9800) << u"audio"_s;
    // Music is sent as an audio message, not a "music" one.
    QTest::newRow("music") << CacheFileType::music << 3 << u"music"_s << u"音乐"_s << QColor(0x4CAF50) << u"audio"_s;
    QTest::newRow("file") << CacheFileType::file << 4 << u"file"_s << u"文件"_s << QColor(0x9E9E9E) << u"file"_s;
}

void TestCacheRecords::categoryAttributes()
{
    QFETCH(CacheFileType::Value, type);
    QFETCH(int, ordinal);
    QFETCH(QString, directory);
    QFETCH(QString, label);
    QFETCH(QColor, color);
    QFETCH(QString, messageType);

    const CacheFileType category(type);
    // Both sides are cast to int, so the comparison does not depend on the enum having its own
    // comparison or text support in Qt Test.
    QCOMPARE(int(CacheFileType::values().at(ordinal)), int(type));
    QCOMPARE(category.directory(), directory);
    QCOMPARE(category.label(), label);
    QCOMPARE(category.color(), color);
    QCOMPARE(category.color().alpha(), 255);
    // Only the presence of an icon is checked, so icons can be changed without touching this test.
    QVERIFY(!category.icon().isEmpty());
    QCOMPARE(category.messageType(), messageType);
    // The text form is built from the directory name, so for each category the directory and the
    // enumerator's name have to stay the same word.
    QCOMPARE(category.toString(), "CacheFileType."_L1 + directory);
}

void TestCacheRecords::fromExtension_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<CacheFileType::Value>("expected");

    // The extension doubles as the row name, so a failure names the extension at fault.
    for (const auto *extension : {".jpg", ".jpeg", ".png", ".gif", ".webp", ".bmp", ".heic"})
        QTest::newRow(extension) << QString::fromLatin1(extension) << CacheFileType::image;
    for (const auto *extension : {".mp4", ".mov", ".avi", ".mkv", ".wmv", ".flv"})
        QTest::newRow(extension) << QString::fromLatin1(extension) << CacheFileType::video;
    // Voice recordings sort as music: audio is never derived.
    for (const auto *extension : {".mp3", ".m4a", ".wav", ".aac", ".ogg", ".flac"})
        QTest::newRow(extension) << QString::fromLatin1(extension) << CacheFileType::music;
    // Case is ignored, but the leading point is required: "jpg" without it is treated like any
    // unknown extension and falls back to the file category.
    QTest::newRow("case-blind") << u".JPG"_s << CacheFileType::image;
    QTest::newRow("mixed case") << u".Mp4"_s << CacheFileType::video;
    QTest::newRow("without its point") << u"jpg"_s << CacheFileType::file;
    QTest::newRow("empty") << QString() << CacheFileType::file;
    QTest::newRow("document") << u".pdf"_s << CacheFileType::file;
}

void TestCacheRecords::fromExtension()
{
    QFETCH(QString, extension);
    QFETCH(CacheFileType::Value, expected);
    QCOMPARE(int(CacheFileType::fromExtension(extension)), int(expected));
}

void TestCacheRecords::fromFileName_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<CacheFileType::Value>("expected");

    // The extension starts at the last point: "report.final.PDF" is judged by ".PDF" and
    // "a.mp4.png" by ".png", which makes the latter an image and not a video.
    QTest::newRow("several points: the last part") << u"report.final.PDF"_s << CacheFileType::file;
    QTest::newRow("upper-case video") << u"clip.MOV"_s << CacheFileType::video;
    QTest::newRow("image inside a dotted name") << u"a.mp4.png"_s << CacheFileType::image;
    QTest::newRow("no point") << u"README"_s << CacheFileType::file;
    // A name ending in a point has nothing after it to look up, and like a name without any point
    // it falls back to the file category.
    QTest::newRow("ends with a point") << u"photo."_s << CacheFileType::file;
    QTest::newRow("voice recording") << u"1700000000000.m4a"_s << CacheFileType::music;
}

void TestCacheRecords::fromFileName()
{
    QFETCH(QString, fileName);
    QFETCH(CacheFileType::Value, expected);
    QCOMPARE(int(CacheFileType::fromFileName(fileName)), int(expected));
}

void TestCacheRecords::extensionInfo_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<CacheFileType::Value>("fileType");
    QTest::addColumn<QString>("categoryIcon"); // the category's own icon, or "" for one of the extension's

    // An empty last column means the extension has an icon of its own. All these rows belong to
    // the file category, so the icon is what sets them apart from an unknown extension.
    QTest::newRow("pdf") << u".pdf"_s << QColor(0xF44336) << CacheFileType::file << QString();
    QTest::newRow("DOCX, case-blind") << u".DOCX"_s << QColor(0x2196F3) << CacheFileType::file << QString();
    QTest::newRow("doc") << u".doc"_s << QColor(0x2196F3) << CacheFileType::file << QString();
    QTest::newRow("xlsx") << u".xlsx"_s << QColor(0x4CAF50) << CacheFileType::file << QString();
    QTest::newRow("ppt") << u".ppt"_s << QColor(0xFF9800) << CacheFileType::file << QString();
    QTest::newRow("txt") << u".txt"_s << QColor(0x9E9E9E) << CacheFileType::file << QString();
    QTest::newRow("7z") << u".7z"_s << QColor(0x9C27B0) << CacheFileType::file << QString();
    // Media extensions have no entry of their own to show: colour and icon are taken from their
    // category, so they follow when the category changes.
    QTest::newRow("png: the image category's")
        << u".png"_s << QColor(0x2196F3) << CacheFileType::image << CacheFileType(CacheFileType::image).icon();
    QTest::newRow("m4a: the music category's")
        << u".m4a"_s << QColor(0x4CAF50) << CacheFileType::music << CacheFileType(CacheFileType::music).icon();
    // An extension nobody lists still gets a usable result, with the grey and the icon of the file
    // category.
    QTest::newRow("unknown: the file category's")
        << u".xyz"_s << QColor(0x9E9E9E) << CacheFileType::file << CacheFileType(CacheFileType::file).icon();
}

void TestCacheRecords::extensionInfo()
{
    QFETCH(QString, extension);
    QFETCH(QColor, color);
    QFETCH(CacheFileType::Value, fileType);
    QFETCH(QString, categoryIcon);

    const auto info = CacheFileExtensionInfo::forExtension(extension);
    QCOMPARE(info.color, color);
    QCOMPARE(int(info.fileType), int(fileType));
    // For an extension's own icon the exact value is left open. It must exist and differ from the
    // general file icon, which is what a failed lookup would have returned.
    if (categoryIcon.isEmpty()) {
        QVERIFY(!info.icon.isEmpty());
        QVERIFY(info.icon != CacheFileType(CacheFileType::file).icon());
    } else {
        QCOMPARE(info.icon, categoryIcon);
    }
}

void TestCacheRecords::mimeType_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected");

    QTest::newRow("upper-case JPEG") << u"photo.JPEG"_s << u"image/jpeg"_s;
    // Office documents have these long registered names; the short names of the older formats do
    // not apply to docx and pptx.
    QTest::newRow("docx") << u"a.docx"_s
                          << u"application/vnd.openxmlformats-officedocument.wordprocessingml.document"_s;
    QTest::newRow("pptx") << u"deck.pptx"_s
                          << u"application/vnd.openxmlformats-officedocument.presentationml.presentation"_s;
    QTest::newRow("rar") << u"a.rar"_s << u"application/x-rar-compressed"_s;
    QTest::newRow("mov") << u"a.mov"_s << u"video/quicktime"_s;
    QTest::newRow("wav") << u"a.wav"_s << u"audio/wav"_s;
    // Points are looked for from the end, so the folders in front do not disturb the result.
    QTest::newRow("folder path in the name") << u"docs/sub/a.pdf"_s << u"application/pdf"_s;
    // The category table knows these; the MIME table does not.
    QTest::newRow("flac") << u"song.flac"_s << u"application/octet-stream"_s;
    QTest::newRow("m4a") << u"voice.m4a"_s << u"application/octet-stream"_s;
    QTest::newRow("heic") << u"a.heic"_s << u"application/octet-stream"_s;
    // Without a point the whole name serves as the key. "Makefile" is not in the table and gets
    // the general binary type, while "pdf" in the next row happens to be a key and is found.
    QTest::newRow("no point") << u"Makefile"_s << u"application/octet-stream"_s;
    QTest::newRow("a bare key is the whole name") << u"pdf"_s << u"application/pdf"_s;
}

void TestCacheRecords::mimeType()
{
    QFETCH(QString, fileName);
    QFETCH(QString, expected);
    // Only the name is set, so the type must come from the name alone, without a look at the
    // content.
    QCOMPARE(MFile{.fileName = fileName}.mimeType(), expected);
}

void TestCacheRecords::fileSizeFormatted_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("expected");

    // Bytes are written without a fraction, larger units with exactly one decimal. The step is
    // 1024, so 1023 is still in bytes and 1536 gives 1536 / 1024 = 1.5 KB.
    QTest::newRow("0") << qint64(0) << u"0 B"_s;
    QTest::newRow("1023") << qint64(1023) << u"1023 B"_s;
    QTest::newRow("1024") << qint64(1024) << u"1.0 KB"_s;
    QTest::newRow("1536") << qint64(1536) << u"1.5 KB"_s;
    QTest::newRow("1 MiB") << qint64(1048576) << u"1.0 MB"_s;
    // The unit is chosen from the byte count before rounding. One byte below 1073741824 is still
    // in the MB range, and 1023.999999 rounds up to 1024.0, so the text is "1024.0 MB" and not
    // "1.0 GB".
    QTest::newRow("just under 1 GiB") << qint64(1073741823) << u"1024.0 MB"_s;
    QTest::newRow("1 GiB") << qint64(1073741824) << u"1.0 GB"_s;
    // The first factor is made 64-bit before multiplying. As plain int the product 5368709120
    // would overflow.
    QTest::newRow("5 GiB") << qint64(5) * 1073741824 << u"5.0 GB"_s;
}

void TestCacheRecords::fileSizeFormatted()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, expected);
    QCOMPARE(CacheFileModel{.fileSize = bytes}.fileSizeFormatted(), expected);
}

void TestCacheRecords::textForms()
{
    const CacheFileModel model{.id = u"http://h/im/v1/file/a.png"_s,
                               .localPath = u"/c/image/a.png"_s,
                               .fileName = u"a.png"_s,
                               .fileSize = 1536,
                               .fileType = CacheFileType::image};
    // The text form leaves out the local path and reuses the other text forms: the type as
    // CacheFileType.image and the 1536 bytes as 1.5 KB.
    QCOMPARE(model.toString(),
             u"CacheFileModel(id: http://h/im/v1/file/a.png, fileName: a.png, fileType: CacheFileType.image, "
             "fileSize: 1.5 KB)"_s);

    QCOMPARE(downloadStatusText(DownloadStatus::pending), u"DownloadStatus.pending"_s);
    QCOMPARE(downloadStatusText(DownloadStatus::downloading), u"DownloadStatus.downloading"_s);
    QCOMPARE(downloadStatusText(DownloadStatus::completed), u"DownloadStatus.completed"_s);
    QCOMPARE(downloadStatusText(DownloadStatus::failed), u"DownloadStatus.failed"_s);
    QCOMPARE(downloadStatusText(DownloadStatus::cancelled), u"DownloadStatus.cancelled"_s);

    // The list is in enum order, because the loop below uses the index as the expected numeric
    // value. A new sort field belongs at the matching place in both.
    const QList<std::tuple<CacheSortField, QString, QString>> fields{
        {CacheSortField::fileName, u"文件名称"_s, u"CacheSortField.fileName"_s},
        {CacheSortField::fileSize, u"文件大小"_s, u"CacheSortField.fileSize"_s},
        {CacheSortField::createdAt, u"下载时间"_s, u"CacheSortField.createdAt"_s},
        {CacheSortField::accessedAt, u"访问时间"_s, u"CacheSortField.accessedAt"_s},
    };
    for (int ordinal = 0; ordinal < fields.size(); ++ordinal) {
        const auto &[field, label, text] = fields[ordinal];
        // Fixes the numeric values too, not just the labels, so inserting a field in the middle of
        // the enum fails here.
        QCOMPARE(int(field), ordinal);
        QCOMPARE(cacheSortFieldLabel(field), label);
        QCOMPARE(cacheSortFieldText(field), text);
    }
}

void TestCacheRecords::newDownloadTask()
{
    // Both tasks are made from identical arguments, so whatever differs between them was generated
    // by create() itself.
    const DownloadTask first = DownloadTask::create(u"http://h/f"_s, u"/c/f"_s, u"f"_s);
    const DownloadTask second = DownloadTask::create(u"http://h/f"_s, u"/c/f"_s, u"f"_s);
    // The id must parse as a UUID of the random kind, version 4; text that is no UUID gives a null
    // one and fails the comparison.
    QCOMPARE(QUuid::fromString(first.id).version(), QUuid::Random);
    QVERIFY(first.id != second.id);
    QCOMPARE(first.status, DownloadStatus::pending);
    QCOMPARE(first.totalBytes, 0);
    QCOMPARE(first.receivedBytes, 0);
    QVERIFY(!first.error);
    // The token must exist from the start and belong to one task only. If two downloads shared it,
    // cancelling one would cancel the other.
    QVERIFY(first.cancelToken && first.cancelToken != second.cancelToken);
}

BREVANT_TEST_APPLESS_MAIN(TestCacheRecords)
#include "tst_cache_records.moc"

#include "core/models/cache_file_extension_info.h"
#include "features/chat/widgets/message_types/file_message_texts.h"
#include "test_registry.h"

#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

using OptionalSize = std::optional<qint64>;
Q_DECLARE_METATYPE(OptionalSize)

// The texts of the file, music and voice views side by side: each view's
// size rule with its own answer for no size and for 0, the voice times, the
// extension table under the shown name, and the file card's second line.
class TestFileMessageTexts : public QObject
{
    Q_OBJECT

private slots:
    void sizes_data();
    void sizes();
    void voiceTimes_data();
    void voiceTimes();
    void extensions_data();
    void extensions();
    void fileSubtitles_data();
    void fileSubtitles();
    void contentSizes_data();
    void contentSizes();
};

void TestFileMessageTexts::sizes_data()
{
    QTest::addColumn<OptionalSize>("bytes");
    QTest::addColumn<QString>("fileCard");
    QTest::addColumn<QString>("musicCard");

    QTest::newRow("no size") << OptionalSize() << u"0 KB"_s << QString();
    QTest::newRow("0") << OptionalSize(0) << u"0 KB"_s << u"0 B"_s;
    QTest::newRow("1 byte") << OptionalSize(1) << u"1 B"_s << u"1 B"_s;
    QTest::newRow("1023 B, the last in bytes") << OptionalSize(1023) << u"1023 B"_s << u"1023 B"_s;
    QTest::newRow("1024 B") << OptionalSize(1024) << u"1.0 KB"_s << u"1.0 KB"_s;
    QTest::newRow("1.5 KiB") << OptionalSize(1536) << u"1.5 KB"_s << u"1.5 KB"_s;
    QTest::newRow("1 MiB less a byte") << OptionalSize(1048575) << u"1024.0 KB"_s << u"1024.0 KB"_s;
    QTest::newRow("1048576 B") << OptionalSize(1048576) << u"1.0 MB"_s << u"1.0 MB"_s;
    QTest::newRow("5 GiB, still in MB") << OptionalSize(5LL << 30) << u"5120.0 MB"_s << u"5120.0 MB"_s;
}

void TestFileMessageTexts::sizes()
{
    QFETCH(OptionalSize, bytes);
    QFETCH(QString, fileCard);
    QFETCH(QString, musicCard);

    QCOMPARE(FileMessageTexts::fileSizeText(bytes), fileCard);
    QCOMPARE(FileMessageTexts::musicSizeText(bytes), musicCard);
    // The music card's line: the duration, " • ", the size (nothing after the dot without one).
    QCOMPARE(FileMessageTexts::musicSubtitle(75, bytes), u"01:15 • "_s + musicCard);
}

void TestFileMessageTexts::voiceTimes_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");

    QTest::newRow("0 s") << qint64(0) << u"00:00"_s;
    QTest::newRow("5 s") << qint64(5) << u"00:05"_s;
    QTest::newRow("59 s") << qint64(59) << u"00:59"_s;
    QTest::newRow("60 s") << qint64(60) << u"01:00"_s;
    QTest::newRow("75 s") << qint64(75) << u"01:15"_s;
    QTest::newRow("6000 s: minutes past 99") << qint64(6000) << u"100:00"_s;
}

void TestFileMessageTexts::voiceTimes()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(FileMessageTexts::durationText(seconds), text);
}

void TestFileMessageTexts::extensions_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<int>("cacheType");

    const QColor red(0xF4, 0x43, 0x36);
    const QColor purple(0x9C, 0x27, 0xB0);
    const QColor grey(0x9E, 0x9E, 0x9E);
    const QColor green(0x4C, 0xAF, 0x50);
    QTest::newRow("report.PDF: compared lower-cased")
        << u"report.PDF"_s << u"file/a.bin"_s << u"report.PDF"_s << u".pdf"_s << u"picture_as_pdf"_s << red
        << int(CacheFileType::file);
    QTest::newRow("a name without a dot: the generic file")
        << u"README"_s << QString() << u"README"_s << QString() << u"insert_drive_file"_s << grey
        << int(CacheFileType::file);
    QTest::newRow(".7z: the whole name is the extension")
        << u".7z"_s << QString() << u".7z"_s << u".7z"_s << u"folder_zip"_s << purple << int(CacheFileType::file);
    QTest::newRow("the last dot counts") << u"backup.tar.ZIP"_s << QString() << u"backup.tar.ZIP"_s << u".zip"_s
                                         << u"folder_zip"_s << purple << int(CacheFileType::file);
    QTest::newRow("no file name: the URL's last segment")
        << QString() << u"http://127.0.0.1/im/v1/file/file/2026/季度报告.pdf"_s << u"季度报告.pdf"_s << u".pdf"_s
        << u"picture_as_pdf"_s << red << int(CacheFileType::file);
    QTest::newRow("no file name: a local path's last segment")
        << QString() << u"/home/u/下载/song.FLAC"_s << u"song.FLAC"_s << u".flac"_s << u"music_note"_s << green
        << int(CacheFileType::music);
}

void TestFileMessageTexts::extensions()
{
    QFETCH(QString, fileName);
    QFETCH(QString, path);
    QFETCH(QString, shown);
    QFETCH(QString, extension);
    QFETCH(QString, icon);
    QFETCH(QColor, color);
    QFETCH(int, cacheType);

    QCOMPARE(FileMessageTexts::displayFileName(fileName, path), shown);
    QCOMPARE(FileMessageTexts::fileExtension(shown), extension);
    const CacheFileExtensionInfo info = CacheFileExtensionInfo::forExtension(extension);
    QCOMPARE(info.icon, icon);
    QCOMPARE(info.color, color);
    QCOMPARE(int(CacheFileType::Value(info.fileType)), cacheType);
    // Every icon of the table is drawn: none falls back to the generic file's.
    if (icon != "insert_drive_file"_L1)
        QVERIFY(FileMessageTexts::iconPath(icon) != FileMessageTexts::iconPath(u"insert_drive_file"_s));
}

void TestFileMessageTexts::fileSubtitles_data()
{
    QTest::addColumn<bool>("downloading");
    QTest::addColumn<bool>("checking");
    QTest::addColumn<bool>("cached");
    QTest::addColumn<QString>("subtitle");

    QTest::newRow("checking: the size and the dot") << false << true << false << u"2.0 KB • "_s;
    QTest::newRow("checking a file the last check found") << false << true << true << u"2.0 KB • "_s;
    QTest::newRow("downloading") << true << false << false << u"2.0 KB • "_s;
    QTest::newRow("cached") << false << false << true << u"2.0 KB • 已下载"_s;
    QTest::newRow("not cached") << false << false << false << u"2.0 KB • 未下载"_s;
}

void TestFileMessageTexts::fileSubtitles()
{
    QFETCH(bool, downloading);
    QFETCH(bool, checking);
    QFETCH(bool, cached);
    QFETCH(QString, subtitle);
    QCOMPARE(FileMessageTexts::fileSubtitle(FileMessageTexts::fileSizeText(2048),
                                            FileMessageTexts::fileStateWord(downloading, checking, cached)),
             subtitle);
}

void TestFileMessageTexts::contentSizes_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<OptionalSize>("size");

    QTest::newRow("absent") << QVariant() << OptionalSize();
    QTest::newRow("an integer") << QVariant(2048) << OptionalSize(2048);
    QTest::newRow("a JSON number") << QVariant(2048.0) << OptionalSize(2048);
    QTest::newRow("0") << QVariant(0) << OptionalSize(0);
    QTest::newRow("a text is no size") << QVariant(u"2048"_s) << OptionalSize();
    QTest::newRow("a boolean is no size") << QVariant(true) << OptionalSize();
}

void TestFileMessageTexts::contentSizes()
{
    QFETCH(QVariant, value);
    QFETCH(OptionalSize, size);
    QCOMPARE(FileMessageTexts::sizeOf(value), size);
}

BREVANT_TEST_GUILESS_MAIN(TestFileMessageTexts)
#include "tst_file_message_texts.moc"

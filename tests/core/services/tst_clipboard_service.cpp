/*
 * Checks how ClipboardService finds a picture for a paste and how it saves picture bytes to a
 * temporary file. The lookup tests put an offer on the application's real clipboard, run the
 * service's coroutine to its end and compare the bytes; the table-driven one also compares the
 * logged lines. The fixture files in m_dir are made once and shared, while the clipboard is
 * cleared after each test function or data row. The saving test doesn't touch the clipboard: it
 * fixes the clock so that the file names can be foretold.
 */
#include "core/services/clipboard_service.h"
#include "core/utils/temp_directory.h"
#include "log_capture.h"
#include "run_task.h"
#include "scoped_clock.h"
#include "test_registry.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
// Both start with the same eight bytes and differ only in their endings, so a comparison tells
// whether the clipboard or a file on disk was the source.
const QByteArray kClipboardPngBytes = QByteArray::fromHex("89504e470d0a1a0a") + "picture from another program";
const QByteArray kClipboardFileBytes = QByteArray::fromHex("89504e470d0a1a0a") + "picture on disk";

// What a test puts on the clipboard; every part may be left out.
struct ClipboardOffer
{
    QByteArray png;
    QImage image;
    QString text;
};

// Sets only the parts that were given, so the clipboard announces no format the test didn't ask
// for. With no part given it still offers a QMimeData, one without formats.
void offerOnClipboard(const ClipboardOffer &offer)
{
    auto *data = new QMimeData;
    if (!offer.png.isEmpty()) data->setData(u"image/png"_s, offer.png);
    if (!offer.image.isNull()) data->setImageData(offer.image);
    if (!offer.text.isNull()) data->setText(offer.text);
    // The clipboard takes ownership of the object, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

bool writeClipboardFixture(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // write() returns -1 on an error, so comparing the counts catches a failed write as well as a
    // short one.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // The marker keeps a file that can't be opened apart from one that is empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}
} // namespace

// A picture from the clipboard for a paste, over the application's real
// clipboard, and the temporary file a pasted picture is written to.
class TestClipboardService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    // QtTest calls the _data function first, then runs the test once for each row added there.
    void findsThePicture_data();
    void findsThePicture();
    void encodesAPictureOfferedOnlyAsImage();
    void writesNewFilesInThePrivateTemporaryFolder();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Deleted with its contents when the test object is destroyed.
    QTemporaryDir m_dir;
};

// A failed check here keeps the test functions from running, since their rows point at these
// files.
void TestClipboardService::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(writeClipboardFixture(path(u"shot.PNG"_s), kClipboardFileBytes));
    QVERIFY(writeClipboardFixture(path(u"my shot.PNG"_s), kClipboardFileBytes));
    // Holds the same bytes as the .PNG files, so only its name can be the reason for refusing it.
    QVERIFY(writeClipboardFixture(path(u"notes.txt"_s), kClipboardFileBytes));
    // A folder whose name ends like a picture file, so the extension alone must not decide.
    QVERIFY(QDir(m_dir.path()).mkdir(u"album.png"_s));
}

void TestClipboardService::cleanup()
{
    QGuiApplication::clipboard()->clear();
}

void TestClipboardService::findsThePicture_data()
{
    QTest::addColumn<QByteArray>("png");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QByteArray>("expected");
    // The line logged from warning up (info lines are below the logger's threshold); empty: none.
    QTest::addColumn<QString>("logged");

    // The common start of the error line; each failing Base64 row adds its own reason.
    const QString decodeFailure = u"[ERROR] [ClipboardService] Failed to decode base64 image data: "_s;
    QTest::newRow("a picture and text: the picture, the text unread")
        << kClipboardPngBytes << u"iVBORw0KGgo="_s << true << kClipboardPngBytes << QString();
    QTest::newRow("an empty clipboard") << QByteArray() << QString() << false << QByteArray() << QString();
    QTest::newRow("plain text") << QByteArray() << u"你好"_s << false << QByteArray() << QString();

    // Base64 texts, recognised by their start and decoded without a check that they hold a picture.
    QTest::newRow("iVBOR text that is no picture")
        << QByteArray() << u"iVBORw0K"_s << true << QByteArray::fromHex("89504e470d0a") << QString();
    QTest::newRow("/9j/ text") << QByteArray() << u"/9j/4AAQ"_s << true << QByteArray::fromHex("ffd8ffe00010")
                               << QString();
    // The text has two commas. Cut at the first, "b;base64,aGVsbG8=" would be left; cut at the
    // last, it is "aGVsbG8=", which decodes to "hello".
    QTest::newRow("a data URI, cut at its last comma")
        << QByteArray() << u"data:image/png;name=a,b;base64,aGVsbG8="_s << true << "hello"_ba << QString();
    // Twelve characters, a multiple of four, so the length is right and only the asterisk makes
    // the text invalid.
    QTest::newRow("invalid Base64: a character outside the alphabet")
        << QByteArray() << u"iVBORw0K*w=="_s << false << QByteArray() << decodeFailure + u"not a valid Base64 text"_s;
    // The URL-safe alphabet has - and _ where the standard one has + and /, so the strict decoder
    // must refuse them.
    QTest::newRow("invalid Base64: the URL-safe alphabet")
        << QByteArray() << u"/9j/4A-_"_s << false << QByteArray() << decodeFailure + u"not a valid Base64 text"_s;
    // Eight digits give six bytes; the ninth carries only six bits, too few for another byte.
    QTest::newRow("invalid Base64: a lone last digit")
        << QByteArray() << u"iVBORw0Kx"_s << false << QByteArray() << decodeFailure + u"not a valid Base64 text"_s;
    QTest::newRow("invalid Base64: padding in the middle")
        << QByteArray() << u"iVBORw=0K"_s << false << QByteArray() << decodeFailure + u"not a valid Base64 text"_s;
    // Nothing follows the comma. That is no malformed Base64, so the logged reason differs from
    // the rows above.
    QTest::newRow("a data URI without data") << QByteArray() << u"data:image/png;base64,"_s << false << QByteArray()
                                             << decodeFailure + u"the Base64 text holds no bytes"_s;
    QTest::newRow("Base64 after a blank: only an untrimmed start counts")
        << QByteArray() << u" iVBORw0K"_s << false << QByteArray() << QString();

    // Paths of picture files.
    QTest::newRow("a .PNG path with blanks around it")
        << QByteArray() << u"  "_s + path(u"shot.PNG"_s) + u" \n"_s << true << kClipboardFileBytes << QString();
    // The slash is excluded from the encoding, so the path keeps its folders and only the name
    // changes, from "my shot.PNG" to "my%20shot.PNG".
    QTest::newRow("a file URI with %20") << QByteArray()
                                         << u"file://"_s + QString::fromLatin1(
                                                               QUrl::toPercentEncoding(path(u"my shot.PNG"_s), "/"))
                                         << true << kClipboardFileBytes << QString();
    // A path that yields no picture is ordinary text for a paste, so this row and the next two
    // expect no logged line.
    QTest::newRow("a .txt path") << QByteArray() << path(u"notes.txt"_s) << false << QByteArray() << QString();
    QTest::newRow("a missing .png") << QByteArray() << path(u"gone.png"_s) << false << QByteArray() << QString();
    QTest::newRow("a folder named like a picture")
        << QByteArray() << path(u"album.png"_s) << false << QByteArray() << QString();
}

void TestClipboardService::findsThePicture()
{
    QFETCH(QByteArray, png);
    QFETCH(QString, text);
    QFETCH(bool, found);
    QFETCH(QByteArray, expected);
    QFETCH(QString, logged);
    offerOnClipboard({.png = png, .image = {}, .text = text});

    LogCapture log;
    const std::optional<QByteArray> bytes = runTask(ClipboardService::instance().getImageFromClipboard());

    // Compared on its own because value_or() below turns "no picture" into an empty array, which
    // would hide the difference.
    QCOMPARE(bytes.has_value(), found);
    QCOMPARE(bytes.value_or(QByteArray()), expected);
    QCOMPARE(log.linesWithoutStamps(), logged.isEmpty() ? QStringList() : QStringList{logged});
}

void TestClipboardService::encodesAPictureOfferedOnlyAsImage()
{
    QImage picture(3, 2, QImage::Format_ARGB32);
    picture.fill(QColor(200, 30, 60));
    // One pixel off the common colour, so flipped or shifted rows and columns show up in the
    // comparison.
    picture.setPixelColor(1, 1, QColor(10, 20, 250));
    // The text stays unread while there is a picture.
    offerOnClipboard({.png = {}, .image = picture, .text = path(u"shot.PNG"_s)});

    const std::optional<QByteArray> bytes = runTask(ClipboardService::instance().getImageFromClipboard());

    QVERIFY(bytes);
    QImage decoded;
    QVERIFY(decoded.loadFromData(*bytes, "PNG"));
    // The decoder may pick another pixel format, and images of different formats compare unequal,
    // so the result is converted first.
    QCOMPARE(decoded.convertToFormat(QImage::Format_ARGB32), picture);
}

void TestClipboardService::writesNewFilesInThePrivateTemporaryFolder()
{
    // All three saves must see the same millisecond, or their names wouldn't collide and need a
    // counter.
    const ScopedClock clock(QDateTime::fromMSecsSinceEpoch(1'715'000'000'123, Qt::UTC));
    const QString folder = TempDirectory::path();
    const QString stem = folder + u"/pasted_image_1715000000123"_s;
    // Someone else's file where the third paste of this millisecond would go: never written through.
    QFile outside(path(u"outside.png"_s));
    QVERIFY(writeClipboardFixture(outside.fileName(), "not yours"));
    // Puts a link to the outside file at the name with _2, so writing to that name would change
    // the file it points to.
    QVERIFY(outside.link(stem + u"_2.png"_s));

    ClipboardService &service = ClipboardService::instance();
    const std::optional<QString> first = runTask(service.saveImageBytesToTempFile("first paste"));
    const std::optional<QString> second = runTask(service.saveImageBytesToTempFile("second paste"));
    const std::optional<QString> third = runTask(service.saveImageBytesToTempFile("third paste"));

    // The counter starts only at the second paste: .png, then _1.png. The link occupies _2.png, so
    // the third paste moves on to _3.png.
    QCOMPARE(first, stem + u".png"_s);
    QCOMPARE(second, stem + u"_1.png"_s);
    QCOMPARE(third, stem + u"_3.png"_s);
    QCOMPARE(fileBytes(*first), "first paste"_ba);
    QCOMPARE(fileBytes(*second), "second paste"_ba);
    QCOMPARE(fileBytes(*third), "third paste"_ba);
    QCOMPARE(fileBytes(outside.fileName()), "not yours"_ba);
    // The folder isn't m_dir, so these names are removed by hand; left behind, they would shift
    // the counters of a further run there. Removing _2.png deletes the link, not its target.
    for (const QString &name : {u".png"_s, u"_1.png"_s, u"_2.png"_s, u"_3.png"_s})
        QFile::remove(stem + name);
}

// The clipboard belongs to QGuiApplication, so this test can't run with a plain QCoreApplication.
BREVANT_TEST_MAIN(TestClipboardService)
#include "tst_clipboard_service.moc"

/*
 * Checks the conversion of a CloudFileModel into the map that the gallery reads as message
 * content. Image, video, audio and music keep their own type name, and the other kinds in the
 * table become "file". A missing URL or thumbnail turns into an empty text, so the views find all
 * four keys with a usable string.
 */
#include "core/models/cloud_file_model.h"
#include "features/media_preview/media_preview_adapter.h"
#include "test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

// A cloud-drive file as the gallery reads it: the four keys of a message's
// content, by the file's kind.
class TestMediaPreviewAdapter : public QObject
{
    Q_OBJECT

private slots:
    void fromCloudFile_data();
    void fromCloudFile();
};

void TestMediaPreviewAdapter::fromCloudFile_data()
{
    QTest::addColumn<CloudFileModel>("file");
    QTest::addColumn<QVariantMap>("map");

    // Id, name and size are the same in each row. The id and size have no place in the expected
    // map, so passing them on would fail the comparison.
    const auto file = [](CloudFileType type, const QString &url, std::optional<QString> thumbnail) {
        return CloudFileModel{.objectId = u"c1"_s,
                              .name = u"名.bin"_s,
                              .type = type,
                              .url = url,
                              .thumbnailUrl = thumbnail,
                              .fileSize = 42};
    };
    // Maps are compared whole, so a surplus key fails a row just as a missing one does.
    const auto map = [](const QString &type, const QString &url, const QString &thumbnail) {
        return QVariantMap{
            {u"type"_s, type}, {u"url"_s, url}, {u"thumbnail"_s, thumbnail}, {u"fileName"_s, u"名.bin"_s}};
    };
    QTest::newRow("image keeps its kind and thumbnail")
        << file(CloudFileType::image, u"cloud/a.png"_s, u"cloud/a_t.png"_s)
        << map(u"image"_s, u"cloud/a.png"_s, u"cloud/a_t.png"_s);
    QTest::newRow("video") << file(CloudFileType::video, u"https://h.test/v.mp4"_s, std::nullopt)
                           << map(u"video"_s, u"https://h.test/v.mp4"_s, u""_s);
    QTest::newRow("audio") << file(CloudFileType::audio, u"a.m4a"_s, std::nullopt)
                           << map(u"audio"_s, u"a.m4a"_s, u""_s);
    // Music is not folded into audio; the gallery gets the two as different types.
    QTest::newRow("music") << file(CloudFileType::music, u"m.mp3"_s, std::nullopt)
                           << map(u"music"_s, u"m.mp3"_s, u""_s);
    // The URL is a null QString here and the thumbnail is absent; both have to come out as the
    // empty text.
    QTest::newRow("folder: a file") << file(CloudFileType::folder, QString(), std::nullopt)
                                    << map(u"file"_s, u""_s, u""_s);
    // Becoming a plain file does not cost the document its thumbnail.
    QTest::newRow("document: a file") << file(CloudFileType::document, u"d.pdf"_s, u"d_t.png"_s)
                                      << map(u"file"_s, u"d.pdf"_s, u"d_t.png"_s);
    QTest::newRow("archive: a file") << file(CloudFileType::archive, u"z.zip"_s, std::nullopt)
                                     << map(u"file"_s, u"z.zip"_s, u""_s);
    QTest::newRow("file") << file(CloudFileType::file, u"f.bin"_s, std::nullopt) << map(u"file"_s, u"f.bin"_s, u""_s);
    QTest::newRow("no URL: the empty text")
        << file(CloudFileType::image, QString(), std::nullopt) << map(u"image"_s, u""_s, u""_s);
}

void TestMediaPreviewAdapter::fromCloudFile()
{
    QFETCH(CloudFileModel, file);
    QFETCH(QVariantMap, map);
    const QVariantMap read = MediaPreviewAdapter::fromCloudFile(file);
    // QString treats a null and an empty text as equal, so this comparison would let a null
    // through; the loop below is what rules it out.
    QCOMPARE(read, map);
    // Texts, never nulls: the gallery's views take them as they are.
    for (const QVariant &value : read)
        QVERIFY(!value.toString().isNull());
}

BREVANT_TEST_APPLESS_MAIN(TestMediaPreviewAdapter)
#include "tst_media_preview_adapter.moc"

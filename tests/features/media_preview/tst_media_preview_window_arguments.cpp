/*
 * Feeds texts to MediaPreviewWindowArguments::tryParse and checks its three outcomes: parsed
 * arguments, a silent refusal for text meant for another window, and a refusal with a logged
 * warning for text that can't be read or has wrong fields. The type is judged before the other
 * fields, which decides between silence and a warning. The last test goes the full way round, from
 * an object through toJson and its text back to tryParse. The tests share no state, and those that
 * look at the log start their capture before parsing.
 */
#include "core/api/ordered_json_object.h"
#include "features/media_preview/media_preview_window_arguments.h"
#include "log_capture.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The fixed start of the warning; the reason for the refusal follows it.
const QString kPreviewWarning = u"[WARNING] [MediaPreviewWindow] 解析媒体预览窗口参数失败: "_s;
} // namespace

// A media-preview window's argument text: what it reads, what it takes for
// another window's arguments, and what it refuses with a warning.
class TestMediaPreviewWindowArguments : public QObject
{
    Q_OBJECT

private slots:
    void readsTheArguments();
    void notPreviewArguments_data();
    void notPreviewArguments();
    void refused_data();
    void refused();
    void writesAndReadsBack();
};

namespace {
// Builds a message that the model's reader accepts. The url is derived from the id, so m1 gives
// "img/m1.png" and two messages can be told apart.
QJsonObject argumentsMessageJson(const QString &id)
{
    return {{u"objectId"_s, id},
            {u"createdAt"_s, u"2024-03-05T09:07:00.000Z"_s},
            {u"userId"_s, u"u-hanmeimei"_s},
            {u"content"_s, QJsonObject{{u"type"_s, u"image"_s}, {u"url"_s, u"img/%1.png"_s.arg(id)}}}};
}
} // namespace

void TestMediaPreviewWindowArguments::readsTheArguments()
{
    const QJsonArray messages{argumentsMessageJson(u"m1"_s), argumentsMessageJson(u"m2"_s)};
    const QJsonArray files{QJsonObject{{u"objectId"_s, u"f1"_s}, {u"name"_s, u"a.png"_s}, {u"fileType"_s, u"image"_s}}};
    const QString text = QString::fromUtf8(QJsonDocument(QJsonObject{
                                                             {u"type"_s, u"mediaPreview"_s},
                                                             {u"source"_s, u"cloud"_s},
                                                             {u"messages"_s, messages},
                                                             {u"cloudFiles"_s, files},
                                                             {u"initialIndex"_s, 1},
                                                             {u"currentUserId"_s, u"u-lilei"_s},
                                                             {u"cacheThreshold"_s, 200},
                                                         })
                                               .toJson());
    // The text was written with line breaks and indents, so this also shows that the layout does
    // not matter.
    const auto full = MediaPreviewWindowArguments::tryParse(text);
    QVERIFY(full);
    QCOMPARE(full->source, u"cloud"_s);
    // Read by the models' own readers.
    QCOMPARE(full->messages.size(), 2);
    // Compared with what the model's reader makes of the same object, so new message fields need
    // no change here.
    QCOMPARE(full->messages.at(1), MessageModel::fromJson(messages.at(1).toObject()));
    QCOMPARE(full->cloudFiles.size(), 1);
    QCOMPARE(full->cloudFiles.at(0).name, u"a.png"_s);
    QCOMPARE(full->cloudFiles.at(0).type, CloudFileType(CloudFileType::image));
    QCOMPARE(full->initialIndex, 1);
    QCOMPARE(full->currentUserId, std::optional(u"u-lilei"_s));
    QCOMPARE(full->cacheThreshold, std::optional(200));

    // Only the type: messages, nothing to show, from the start, no user, no threshold.
    const auto bare = MediaPreviewWindowArguments::tryParse(u"{\"type\":\"mediaPreview\"}"_s);
    QVERIFY(bare);
    // A missing source falls back to "message", while the user and the threshold stay empty
    // optionals. That keeps "not given" apart from an empty text or 0.
    QCOMPARE(bare->source, u"message"_s);
    QVERIFY(bare->messages.isEmpty() && bare->cloudFiles.isEmpty());
    QCOMPARE(bare->initialIndex, 0);
    QCOMPARE(bare->currentUserId, std::nullopt);
    QCOMPARE(bare->cacheThreshold, std::nullopt);

    // Nulls count as absent; the source is not compared with the known words.
    const auto nulls = MediaPreviewWindowArguments::tryParse(
        uR"({"type":"mediaPreview","source":"album","messages":null,"initialIndex":null,"currentUserId":null,"cacheThreshold":null})"_s);
    QVERIFY(nulls);
    QCOMPARE(nulls->source, u"album"_s);
    QCOMPARE(nulls->initialIndex, 0);
    QCOMPARE(nulls->currentUserId, std::nullopt);
}

void TestMediaPreviewWindowArguments::notPreviewArguments_data()
{
    QTest::addColumn<QString>("text");

    // A null and an empty text give the same result: no arguments and no complaint.
    QTest::newRow("none") << QString();
    QTest::newRow("empty") << u""_s;
    // The index "x" would be refused in preview arguments. As the type belongs to another window,
    // it is not looked at and nothing is logged.
    QTest::newRow("another window's type") << uR"({"type":"settings","initialIndex":"x"})"_s;
    QTest::newRow("no type") << uR"({"initialIndex":1})"_s;
    // A type that isn't a text is treated like another window's type and not as a fault.
    QTest::newRow("type not a text") << uR"({"type":1})"_s;
}

void TestMediaPreviewWindowArguments::notPreviewArguments()
{
    QFETCH(QString, text);
    LogCapture log;
    QVERIFY(!MediaPreviewWindowArguments::tryParse(text));
    // The whole log must be empty, not just free of warnings.
    QCOMPARE(log.lines(), QStringList());
}

void TestMediaPreviewWindowArguments::refused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");

    QTest::newRow("not JSON") << u"mediaPreview"_s << u"illegal value"_s;
    // White space is not taken for an empty text: it reaches the JSON parser and fails there, so
    // it is logged.
    QTest::newRow("white space only") << u"  "_s << u"illegal value"_s;
    QTest::newRow("a list") << uR"([{"type":"mediaPreview"}])"_s << u"the arguments are not a JSON object"_s;
    QTest::newRow("index as a text") << uR"({"type":"mediaPreview","initialIndex":"1"})"_s
                                     << u"\"initialIndex\" must be a whole number, not a string"_s;
    // The reason names the JSON type that was found, so 1.5 is reported as "a number" just like
    // the oversized value in the next row.
    QTest::newRow("index with a fraction") << uR"({"type":"mediaPreview","initialIndex":1.5})"_s
                                           << u"\"initialIndex\" must be a whole number, not a number"_s;
    // 1e12 is a whole number but lies above 2147483647, the largest 32-bit int, so it is refused
    // and not cut down.
    QTest::newRow("threshold beyond an int") << uR"({"type":"mediaPreview","cacheThreshold":1e12})"_s
                                             << u"\"cacheThreshold\" must be a whole number, not a number"_s;
    QTest::newRow("source a number") << uR"({"type":"mediaPreview","source":2})"_s
                                     << u"\"source\" must be a string, not a number"_s;
    QTest::newRow("user id a bool") << uR"({"type":"mediaPreview","currentUserId":true})"_s
                                    << u"\"currentUserId\" must be a string, not a bool"_s;
    QTest::newRow("messages an object") << uR"({"type":"mediaPreview","messages":{}})"_s
                                        << u"\"messages\" must be a list, not an object"_s;
    // For faults inside a model only the name of the field is expected, since the rest of the
    // wording comes from the model's reader.
    QTest::newRow("a message its reader refuses")
        << uR"({"type":"mediaPreview","messages":[{"objectId":"m1"}]})"_s << u"createdAt"_s;
    QTest::newRow("a cloud file its reader refuses")
        << uR"({"type":"mediaPreview","cloudFiles":[{"fileSize":"big"}]})"_s << u"fileSize"_s;
    // The reason gives the position counted from 0. The empty object at 0 is accepted, so the text
    // at 1 is the one named.
    QTest::newRow("a cloud file that is a text") << uR"({"type":"mediaPreview","cloudFiles":[{},"f"]})"_s
                                                 << u"\"cloudFiles\"[1] must be an object, not a string"_s;
}

void TestMediaPreviewWindowArguments::refused()
{
    QFETCH(QString, text);
    QFETCH(QString, reason);
    LogCapture log;

    QVERIFY(!MediaPreviewWindowArguments::tryParse(text));

    // The models' readers log their own line first; the arguments' warning comes last.
    QVERIFY(!log.lines().isEmpty());
    // Takes the last line, because a model's reader may have logged before it, and cuts off the
    // varying stamp so that the start can be compared.
    const QString line = LogCapture::afterStamp(log.lines().constLast());
    QVERIFY2(line.startsWith(kPreviewWarning) && line.contains(reason), qPrintable(line));
}

void TestMediaPreviewWindowArguments::writesAndReadsBack()
{
    CloudFileModel file;
    file.objectId = u"f1"_s;
    file.name = u"clip.mp4"_s;
    file.type = CloudFileType::video;
    file.fileSize = 4096;
    MediaPreviewWindowArguments arguments;
    arguments.source = u"cloud"_s;
    arguments.messages = {MessageModel::fromJson(argumentsMessageJson(u"m1"_s))};
    arguments.cloudFiles = {file};
    arguments.initialIndex = 0;
    // currentUserId is left unset on purpose for the checks below; it has to appear in the JSON
    // all the same.
    arguments.cacheThreshold = 50;

    const OrderedJsonObject json = arguments.toJson();
    // Compares the order of the keys as well as their names, which needs the ordered object. The
    // plain QJsonObject used next sorts its keys.
    QCOMPARE(json.keys(), (QStringList{u"type"_s, u"source"_s, u"messages"_s, u"cloudFiles"_s, u"initialIndex"_s,
                                       u"currentUserId"_s, u"cacheThreshold"_s}));
    const QJsonObject object = json.toJsonObject();
    QCOMPARE(object.value(u"type"_s), QJsonValue(u"mediaPreview"_s));
    // An unset user is written as null and not left out. tryParse takes null as absent, so it
    // comes back as an empty optional.
    QVERIFY(object.value(u"currentUserId"_s).isNull());
    // The file's type is stored as a word under "fileType", the same key that the reader looks at.
    QCOMPARE(object.value(u"cloudFiles"_s).toArray().at(0).toObject().value(u"fileType"_s), QJsonValue(u"video"_s));

    const auto back = MediaPreviewWindowArguments::tryParse(QString::fromUtf8(json.toJsonText()));
    QVERIFY(back);
    QCOMPARE(back->source, u"cloud"_s);
    QCOMPARE(back->messages, arguments.messages);
    QCOMPARE(back->cloudFiles.size(), 1);
    // The kind survives through "fileType".
    QCOMPARE(back->cloudFiles.at(0).type, CloudFileType(CloudFileType::video));
    QCOMPARE(back->cloudFiles.at(0).name, u"clip.mp4"_s);
    // The cast gives both sides the same type, which QCOMPARE needs to compare them.
    QCOMPARE(back->cloudFiles.at(0).fileSize, qint64(4096));
    QCOMPARE(back->currentUserId, std::nullopt);
    QCOMPARE(back->cacheThreshold, std::optional(50));
}

BREVANT_TEST_GUILESS_MAIN(TestMediaPreviewWindowArguments)
#include "tst_media_preview_window_arguments.moc"

/*
 * Runs texts through JsonObjectSplitter::split() and compares the pieces, in order, with the row's
 * list. Each piece is flattened to a string, marked when it has no decoded object, so one list
 * comparison covers order, count and decoding, while the offsets are checked piece by piece.
 */
#include "core/utils/websocket/json_object_splitter.h"
#include "test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The brace-depth split of one text into its top-level JSON objects, shared by
// the transport and the router.
class TestJsonObjectSplitter : public QObject
{
    Q_OBJECT

private slots:
    void split_data();
    void split();
};

void TestJsonObjectSplitter::split_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pieces"); // a piece that does not decode is marked with "!"

    QTest::newRow("one object") << u"{\"a\":1}"_s << QStringList{u"{\"a\":1}"_s};
    QTest::newRow("one nested object between blanks")
        << u" \n{\"a\":{\"b\":[1,\"}\"]}} \t"_s << QStringList{u"{\"a\":{\"b\":[1,\"}\"]}}"_s};
    QTest::newRow("glued, with text between")
        << u" {\"a\":1}x\n{\"b\":{\"c\":2}} "_s << QStringList{u"{\"a\":1}"_s, u"{\"b\":{\"c\":2}}"_s};
    QTest::newRow("braces inside strings")
        << u"{\"a\":\"}{\"}{\"b\":\"{{\"}"_s << QStringList{u"{\"a\":\"}{\"}"_s, u"{\"b\":\"{{\"}"_s};
    // The escaped quote does not end the string, so the brace after it is still text and the next
    // one closes the object.
    QTest::newRow("escaped quote inside a string")
        << u"{\"a\":\"\\\"}\"}{\"b\":2}"_s << QStringList{u"{\"a\":\"\\\"}\"}"_s, u"{\"b\":2}"_s};
    QTest::newRow("a backslash outside strings skips the next character")
        << u"\\{{\"a\":1}"_s << QStringList{u"{\"a\":1}"_s};
    // The braces balance, so {a:2} is cut out as a piece, but its unquoted key is not valid JSON.
    QTest::newRow("a broken piece among good ones")
        << u"{\"a\":1}{a:2}{\"c\":3}"_s << QStringList{u"{\"a\":1}"_s, u"!{a:2}"_s, u"{\"c\":3}"_s};
    // Depth goes to -1, then each object moves it to 0 and back, so no piece ever starts.
    QTest::newRow("a stray closing brace: the depth stays below zero") << u"}{\"a\":1}{\"b\":2}"_s << QStringList{};
    QTest::newRow("unfinished object") << u"{\"a\":1}{\"b\":"_s << QStringList{u"{\"a\":1}"_s};
    QTest::newRow("no object") << u"[1,2]"_s << QStringList{};
}

void TestJsonObjectSplitter::split()
{
    QFETCH(QString, text);
    QFETCH(QStringList, pieces);
    QStringList found;
    for (const JsonObjectSplitter::Piece &piece : JsonObjectSplitter::split(text)) {
        found.append(piece.object ? piece.text : u"!"_s + piece.text);
        // The piece's place in the text: from its opening brace through its closing one.
        QVERIFY(piece.start >= 0 && piece.end < text.size());
        QCOMPARE(text.at(piece.start), u'{');
        QCOMPARE(text.at(piece.end), u'}');
        // The end offset is inclusive, hence the + 1: the first piece of the glued row spans 1 to
        // 7, seven characters.
        QCOMPARE(text.mid(piece.start, piece.end - piece.start + 1).trimmed(), piece.text);
    }
    // Rows that expect no pieces rely on this comparison alone, since the loop body never runs for
    // them.
    QCOMPARE(found, pieces);
}

BREVANT_TEST_GUILESS_MAIN(TestJsonObjectSplitter)
#include "tst_json_object_splitter.moc"

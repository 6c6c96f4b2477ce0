/*
 * Checks a JSON object that keeps its keys in insertion order, through the exact bytes it writes.
 * Each data row carries a function that fills an empty object; text() runs it, then compares the
 * text, the key list and the equivalent QJsonObject. escapedTextReadsBack() covers the characters
 * that need care in both keys and values by parsing the output again.
 */
#include "core/api/ordered_json_object.h"
#include "core/utils/json_text.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
using OrderedSteps = std::function<void(OrderedJsonObject &)>;
} // namespace

// Lets a std::function travel as a test data column, so a row can hold the sequence of inserts
// itself and not just its result.
Q_DECLARE_METATYPE(OrderedSteps)

// The insertion-ordered body of requests whose key order the server reads:
// the text it writes, and that the text is the JSON of the same members.
class TestOrderedJsonObject : public QObject
{
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void escapedTextReadsBack();
};

void TestOrderedJsonObject::text_data()
{
    QTest::addColumn<OrderedSteps>("steps");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("keys");

    QTest::newRow("empty") << OrderedSteps([](OrderedJsonObject &) {}) << "{}"_ba << QStringList();
    // A QJsonObject would give alpha, mid, zeta here, so these keys tell the two orders apart.
    QTest::newRow("keys in insertion order, not sorted") << OrderedSteps([](OrderedJsonObject &o) {
        o.insert(u"zeta"_s, 1);
        o.insert(u"alpha"_s, u"a"_s);
        o.insert(u"mid"_s, true);
    }) << R"({"zeta":1,"alpha":"a","mid":true})"_ba << QStringList{u"zeta"_s, u"alpha"_s, u"mid"_s};
    // The second insert of b changes its value from 1 to 3 but leaves it ahead of a; it is not
    // moved to the end.
    QTest::newRow("a replaced value keeps its place") << OrderedSteps([](OrderedJsonObject &o) {
        o.insert(u"b"_s, 1);
        o.insert(u"a"_s, 2);
        o.insert(u"b"_s, 3);
    }) << R"({"b":3,"a":2})"_ba << QStringList{u"b"_s, u"a"_s};
    // Undefined follows the rule of QJsonObject::insert(): it stands for no member at all, while
    // null is a value that gets written.
    QTest::newRow("null is sent, undefined is left out") << OrderedSteps([](OrderedJsonObject &o) {
        o.insert(u"kept"_s, QJsonValue::Null);
        o.insert(u"gone"_s, QJsonValue::Undefined);
    }) << R"({"kept":null})"_ba << QStringList{u"kept"_s};
    QTest::newRow("undefined removes a key already there") << OrderedSteps([](OrderedJsonObject &o) {
        o.insert(u"a"_s, 1);
        o.insert(u"b"_s, 2);
        o.insert(u"a"_s, QJsonValue::Undefined);
    }) << R"({"b":2})"_ba << QStringList{u"b"_s};
    // Only the outer object is ordered by insertion. The inner one is a QJsonObject, which sorts
    // its keys, so createdAt comes out before objectId although it was given second.
    QTest::newRow("nested values keep their own sorted order") << OrderedSteps([](OrderedJsonObject &o) {
        o.insert(u"to"_s, QJsonObject{{u"objectId"_s, u"m_2"_s}, {u"createdAt"_s, u"t"_s}});
        o.insert(u"ids"_s, QJsonArray{u"x"_s, 2, QJsonValue::Null});
    }) << R"({"to":{"createdAt":"t","objectId":"m_2"},"ids":["x",2,null]})"_ba
                                                               << QStringList{u"to"_s, u"ids"_s};
    // The value is beyond the 32-bit range, so it needs qint64 on the way in, and the text must
    // show all its digits with no exponent or fraction.
    QTest::newRow("large integers stay whole")
        << OrderedSteps([](OrderedJsonObject &o) { o.insert(u"sinceMs"_s, qint64(1772600767089)); })
        << R"({"sinceMs":1772600767089})"_ba << QStringList{u"sinceMs"_s};
}

void TestOrderedJsonObject::text()
{
    QFETCH(OrderedSteps, steps);
    QFETCH(QByteArray, text);
    QFETCH(QStringList, keys);
    OrderedJsonObject object;
    steps(object);

    // Order is proved by the text and the key list. The QJsonObject comparison further down cannot
    // see it, because QJsonObject does not keep insertion order.
    QCOMPARE(object.toJsonText(), text);
    QCOMPARE(object.keys(), keys);
    // The same members as QJsonObject would hold them.
    QCOMPARE(QJsonValue(object.toJsonObject()), JsonText::parse(text).value());
}

void TestOrderedJsonObject::escapedTextReadsBack()
{
    // Mixes a quote, a backslash, a newline, a tab, a control character without a short escape,
    // and an emoji outside the basic plane, which QString stores as a surrogate pair.
    const QString awkward = u"引号\" 反斜杠\\ 换行\n 制表\t \u0001 😀"_s;
    const OrderedJsonObject object{{awkward, awkward}, {u"plain"_s, 1.5}};

    const auto parsed = JsonText::parse(object.toJsonText());
    // The parse result is tested before it is dereferenced; the assertion returns from the test if
    // the text was not valid JSON.
    QVERIFY(parsed && parsed->isObject());
    QCOMPARE(parsed->toObject(), (QJsonObject{{awkward, awkward}, {u"plain"_s, 1.5}}));
    // mid(1) skips the opening brace, so the first thing left must be the key exactly as
    // JsonText::quoted() writes it, followed by a colon without a space.
    QVERIFY(object.toJsonText().mid(1).startsWith(JsonText::quoted(awkward) + ':'));
}

BREVANT_TEST_APPLESS_MAIN(TestOrderedJsonObject)
#include "tst_ordered_json_object.moc"

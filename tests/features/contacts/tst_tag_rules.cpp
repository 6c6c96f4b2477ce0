/*
 * Checks the tag rules as plain function calls on lists built in memory, with no window or store
 * behind them. QTest runs the private slots in order of declaration, and where a slot has a
 * partner ending in _data, that partner fills a table first and the slot then runs once per row.
 * The contact tests share one set of five contacts, built afresh at each call, so no test can
 * disturb another. The drag tests cover two halves of one gesture: dropPosition turns a height
 * into a gap between rows, and reordered takes such a gap as its target.
 */
#include "features/contacts/tag_rules.h"
#include "test_registry.h"

#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {
// A contact whose tag list is `tags` (none: the record carries no list).
ContactModel taggedContact(const QString &id, std::optional<QStringList> tags)
{
    ContactModel contact;
    // The contact's own id differs from the user's id, so a check that read the wrong one would
    // fail.
    contact.objectId = u"c-"_s + id;
    contact.user.objectId = id;
    contact.tags = std::move(tags);
    return contact;
}

// Several tags on one, an empty list, no list, and a name the catalogue
// renamed since ("老同事" is now "前同事").
QList<ContactModel> tagRulesContacts()
{
    // The order matters: anAbsentListBelongsNowhere picks u-d by its index 3, and counts expects
    // members in this order.
    return {taggedContact(u"u-a"_s, QStringList{u"同事"_s, u"朋友"_s}), taggedContact(u"u-b"_s, QStringList{u"同事"_s}),
            taggedContact(u"u-c"_s, QStringList{}), taggedContact(u"u-d"_s, std::nullopt),
            taggedContact(u"u-e"_s, QStringList{u"老同事"_s})};
}
} // namespace

// The tag rules without a window: who counts under a row of the overview,
// which names the pages take, where a dragged row lands, the picker's toggle.
class TestTagRules : public QObject
{
    Q_OBJECT

private slots:
    void counts_data();
    void counts();
    void anAbsentListBelongsNowhere();
    void theOverviewHeadsWithTheUntaggedRow();
    void newNames_data();
    void newNames();
    void reorder_data();
    void reorder();
    void dropPositions_data();
    void dropPositions();
    void toggling_data();
    void toggling();
};

void TestTagRules::counts_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("members");
    QTest::newRow("a tag two contacts carry, one among others") << u"同事"_s << 2 << QStringList{u"u-a"_s, u"u-b"_s};
    QTest::newRow("a second tag of the same contact") << u"朋友"_s << 1 << QStringList{u"u-a"_s};
    // u-c has a list with nothing in it and counts; u-d has no list at all and does not, so the
    // result is 1 and not 2.
    QTest::newRow("the untagged row: the empty list only") << u"未设置标签"_s << 1 << QStringList{u"u-c"_s};
    QTest::newRow("a tag nobody carries") << u"家人"_s << 0 << QStringList{};
    QTest::newRow("a renamed tag leaves its contacts uncounted") << u"前同事"_s << 0 << QStringList{};
    // The trailing space makes this a different name, although two contacts carry it without the
    // space.
    QTest::newRow("names compare exactly") << u"同事 "_s << 0 << QStringList{};
}

void TestTagRules::counts()
{
    QFETCH(QString, tag);
    QFETCH(int, count);
    QFETCH(QStringList, members);
    const QList<ContactModel> contacts = tagRulesContacts();
    QCOMPARE(TagRules::countOf(contacts, tag), count);
    QStringList ids;
    for (const ContactModel &contact : TagRules::membersOf(contacts, tag))
        ids.append(contact.user.objectId);
    // Compares order as well as content, so membersOf has to keep the order of the contacts it was
    // given.
    QCOMPARE(ids, members);
}

// A contact without a list is under no row, whatever the catalogue holds.
void TestTagRules::anAbsentListBelongsNowhere()
{
    const ContactModel unlisted = tagRulesContacts().at(3);
    // Includes the untagged row's own name and a null string, two names that could easily be
    // mistaken for a match with a missing list.
    const QStringList catalogue{u"同事"_s, u"朋友"_s, u"未设置标签"_s, u"老同事"_s, QString()};
    for (const QString &name : TagRules::overviewNames(catalogue))
        QVERIFY2(!TagRules::belongsTo(unlisted, name), qPrintable(name));
}

// A catalogue tag named like the untagged row is a second untagged row.
void TestTagRules::theOverviewHeadsWithTheUntaggedRow()
{
    const QStringList rows = TagRules::overviewNames({u"同事"_s, u"未设置标签"_s});
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(rows, (QStringList{u"未设置标签"_s, u"同事"_s, u"未设置标签"_s}));
    QCOMPARE(TagRules::countOf(tagRulesContacts(), rows.at(2)), 1);
    QCOMPARE(TagRules::overviewNames({}), QStringList{u"未设置标签"_s});
}

void TestTagRules::newNames_data()
{
    // The optional keeps a cancelled dialog (no value) apart from an answer that is present but
    // empty.
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("cancelled") << std::optional<QString>() << false;
    QTest::newRow("empty (the dialog trims blanks away)") << std::optional(QString()) << false;
    QTest::newRow("held already") << std::optional(u"朋友"_s) << false;
    QTest::newRow("new") << std::optional(u"球友"_s) << true;
    // The catalogue in newNames holds "VIP", so "vip" passes only if the comparison respects case.
    QTest::newRow("another case is another name") << std::optional(u"vip"_s) << true;
}

void TestTagRules::newNames()
{
    QFETCH(std::optional<QString>, answer);
    QFETCH(bool, accepted);
    QCOMPARE(TagRules::acceptsNew({u"同事"_s, u"朋友"_s, u"VIP"_s}, answer), accepted);
}

void TestTagRules::reorder_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("result");
    // The target is a gap counted before the row is taken out, from 0 above the first row to 4
    // below the last. Taking out "a" moves the later rows up by one, so gap 4 becomes index 3. A
    // move upwards, such as 3 to 0, needs no such shift.
    QTest::newRow("the first of four dropped at 4 lands at 3") << 0 << 4 << QStringList{u"b"_s, u"c"_s, u"d"_s, u"a"_s};
    QTest::newRow("3 to 0") << 3 << 0 << QStringList{u"d"_s, u"a"_s, u"b"_s, u"c"_s};
    QTest::newRow("1 dropped at 3 lands at 2") << 1 << 3 << QStringList{u"a"_s, u"c"_s, u"b"_s, u"d"_s};
    QTest::newRow("2 to 1") << 2 << 1 << QStringList{u"a"_s, u"c"_s, u"b"_s, u"d"_s};
    QTest::newRow("dropped on itself") << 2 << 2 << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    QTest::newRow("dropped right after itself") << 2 << 3 << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    QTest::newRow("a drop past the end changes nothing") << 0 << 5 << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    QTest::newRow("no such row") << 4 << 0 << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
}

void TestTagRules::reorder()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, result);
    QCOMPARE(TagRules::reordered({u"a"_s, u"b"_s, u"c"_s, u"d"_s}, from, to), result);
}

void TestTagRules::dropPositions_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<qreal>("centreY");
    QTest::addColumn<int>("position");
    // Four rows 50 high: centres at 25, 75, 125, 175.
    QTest::newRow("the first past every centre") << 0 << 190.0 << 4;
    // 80 is past row 1's centre at 75 but short of 125, so the gap is the one below row 1, which
    // is 2. Passed to reordered, 0 to 2 lands the row at index 1.
    QTest::newRow("the first past one centre") << 0 << 80.0 << 2;
    QTest::newRow("the first barely moved") << 0 << 40.0 << 0;
    QTest::newRow("the last above every centre") << 3 << 10.0 << 0;
    QTest::newRow("the last between the first two") << 3 << 50.0 << 1;
    // 130 is still below row 2's centre at 125, so the row keeps its own gap 3 and nothing moves.
    QTest::newRow("the last not past its upper neighbour") << 3 << 130.0 << 3;
    QTest::newRow("a middle row past the next centre") << 1 << 130.0 << 3;
}

void TestTagRules::dropPositions()
{
    QFETCH(int, from);
    QFETCH(qreal, centreY);
    QFETCH(int, position);
    QCOMPARE(TagRules::dropPosition(from, 4, centreY, 50), position);
}

void TestTagRules::toggling_data()
{
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("tapped");
    QTest::addColumn<QStringList>("result");
    QTest::newRow("an unselected name joins at the end")
        << QStringList{u"b"_s} << u"a"_s << QStringList{u"b"_s, u"a"_s};
    QTest::newRow("a selected name leaves") << QStringList{u"a"_s, u"b"_s} << u"a"_s << QStringList{u"b"_s};
    // With a duplicate in the selection, the tapped name is still there after one toggle.
    QTest::newRow("only its first occurrence leaves")
        << QStringList{u"a"_s, u"b"_s, u"a"_s} << u"a"_s << QStringList{u"b"_s, u"a"_s};
}

void TestTagRules::toggling()
{
    QFETCH(QStringList, selected);
    QFETCH(QString, tapped);
    QFETCH(QStringList, result);
    QCOMPARE(TagRules::toggled(selected, tapped), result);
}

// The .moc include has to follow the class, because Q_OBJECT is used in a source file and the
// generated code needs the full definition.
BREVANT_TEST_APPLESS_MAIN(TestTagRules)
#include "tst_tag_rules.moc"

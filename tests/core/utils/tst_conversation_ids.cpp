/*
 * Checks how conversation ids are built from user ids. Both members share sc_ plus their two ids
 * in text order, whichever way round the ids are passed, and each member's own view adds _1 or _0.
 * A file conversation is file_ plus the user id.
 */
#include "core/utils/conversation_ids.h"
#include "test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestConversationIds : public QObject
{
    Q_OBJECT

private slots:
    void singleConversation_data();
    void singleConversation();
    void fileConversation();
};

void TestConversationIds::singleConversation_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("otherId");
    QTest::addColumn<QString>("infoId");   // shared by both members
    QTest::addColumn<QString>("singleId"); // the current user's own view

    QTest::newRow("user sorts first: _1") << u"a"_s << u"b"_s << u"sc_a_b"_s << u"sc_a_b_1"_s;
    QTest::newRow("peer sorts first: _0") << u"b"_s << u"a"_s << u"sc_a_b"_s << u"sc_a_b_0"_s;
    // Equal ids take the _1 branch, so the suffix is _0 only when the other id sorts strictly
    // first.
    QTest::newRow("equal ids: _1") << u"a"_s << u"a"_s << u"sc_a_a"_s << u"sc_a_a_1"_s;
    // Text order, not numeric: "10" < "9".
    QTest::newRow("numeric ids compare as text") << u"9"_s << u"10"_s << u"sc_10_9"_s << u"sc_10_9_0"_s;
    QTest::newRow("prefix sorts first") << u"ab"_s << u"a"_s << u"sc_a_ab"_s << u"sc_a_ab_0"_s;
    // Case-sensitive: 'B' (0x42) < 'a' (0x61).
    QTest::newRow("upper case before lower case") << u"a"_s << u"B"_s << u"sc_B_a"_s << u"sc_B_a_0"_s;
    // UTF-16 code units, not code points: U+1F600 is 0xD83D 0xDE00 and sorts before U+FF21.
    QTest::newRow("surrogates compare as code units")
        << u"\uFF21"_s << u"\U0001F600"_s << u"sc_\U0001F600_\uFF21"_s << u"sc_\U0001F600_\uFF21_0"_s;
}

void TestConversationIds::singleConversation()
{
    QFETCH(QString, userId);
    QFETCH(QString, otherId);
    QFETCH(QString, infoId);
    QFETCH(QString, singleId);

    QCOMPARE(getSingleConversationInfoId(userId, otherId), infoId);
    // The shared id must not depend on argument order. The single id below does: for a and b it is
    // sc_a_b_1 from a's side and sc_a_b_0 from b's.
    QCOMPARE(getSingleConversationInfoId(otherId, userId), infoId);
    QCOMPARE(getSingleConversationId(userId, otherId), singleId);
}

void TestConversationIds::fileConversation()
{
    QCOMPARE(getFileConversationId(u"u42"_s), u"file_u42"_s);
}

BREVANT_TEST_APPLESS_MAIN(TestConversationIds)
#include "tst_conversation_ids.moc"

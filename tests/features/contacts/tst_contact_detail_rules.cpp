/*
 * Calls the ContactDetailRules functions directly with hand-built models, so no session, store or
 * page is involved. For the table-driven slots, the _data function fills rows with inputs and
 * expected results; the slot of the same name fetches the inputs, builds a contact or
 * conversation, and compares. QTEST reads the expected value from the column it names, so column
 * names and fetches must stay in step. The slots share no state and can run in any order.
 */
#include "core/models/contact_model.h"
#include "core/models/conversation_model.h"
#include "features/contacts/contact_detail_rules.h"
#include "test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;
using ContactDetailRules::BottomButton;
using ContactDetailRules::GenderIcon;
using ContactDetailRules::MoreRow;

// Table columns carry values through Qt's meta-type system, which needs these types known before
// addColumn and QFETCH use them. The macro specialises a Qt template, so it has to stand at global
// scope, outside the test's namespace. Declaring MoreRow also covers the QList<MoreRow> column.
Q_DECLARE_METATYPE(ContactDetailRules::GenderIcon)
Q_DECLARE_METATYPE(ContactDetailRules::BottomButton)
Q_DECLARE_METATYPE(ContactDetailRules::MoreRow)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<QStringList>)

namespace ContactDetailRulesTest {
// Fills in just the ids and names; the optional fields keep their defaults until a test sets them.
// The contact id is derived from the user id, "u1" giving "c-u1", so the two ids differ and mixing
// them up shows.
ContactModel card(const QString &userId, const QString &nickname, const QString &remarkName = {})
{
    UserModel user;
    user.objectId = userId;
    user.nickname = nickname;
    ContactModel contact;
    contact.objectId = u"c-"_s + userId;
    contact.remarkName = remarkName;
    contact.user = user;
    return contact;
}
} // namespace ContactDetailRulesTest

using namespace ContactDetailRulesTest;

// What a contact's card shows and offers, worked out without a window.
class TestContactDetailRules : public QObject
{
    Q_OBJECT

private slots:
    void shownContactPrecedence();
    void header_data();
    void header();
    void gender_data();
    void gender();
    void moreRows_data();
    void moreRows();
    void actions_data();
    void actions();
    void localConversationFieldByField_data();
    void localConversationFieldByField();
};

// The store's copy, else the refreshed record, else the argument; nothing without any.
void TestContactDetailRules::shownContactPrecedence()
{
    // The three records have the same ids and differ in nickname alone, so a comparison tells
    // which source was picked.
    const ContactModel stored = card(u"u1"_s, u"stored"_s);
    const ContactModel refreshed = card(u"u1"_s, u"refreshed"_s);
    const ContactModel argument = card(u"u1"_s, u"argument"_s);
    using ContactDetailRules::shownContact;
    QCOMPARE(shownContact(stored, refreshed, argument), stored);
    // An empty {} stands for a source without a record. Here the missing refresh must not disturb
    // the stored copy.
    QCOMPARE(shownContact(stored, {}, argument), stored);
    QCOMPARE(shownContact({}, refreshed, argument), refreshed);
    QCOMPARE(shownContact({}, {}, argument), argument);
    // A refreshed record is enough by itself; the argument is a last resort, not a requirement.
    QCOMPARE(shownContact({}, refreshed, {}), refreshed);
    QVERIFY(!shownContact({}, {}, {}));
}

void TestContactDetailRules::header_data()
{
    // The nickname is not a column: header() gives each contact the nickname 王五, which is where
    // the titles without a remark come from.
    QTest::addColumn<QString>("remarkName");
    QTest::addColumn<std::optional<QString>>("phone");
    QTest::addColumn<std::optional<QString>>("region");
    QTest::addColumn<std::optional<QString>>("signature");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("nicknameLine");
    QTest::addColumn<QString>("phoneLine");
    QTest::addColumn<QString>("regionLine");
    QTest::addColumn<QString>("signatureLine");

    QTest::newRow("remark: titled by it, the nickname below")
        << u"老王"_s << std::optional(u"13800000000"_s) << std::optional(u"上海"_s) << std::optional(u"加油"_s)
        << u"老王"_s << u"昵称：王五"_s << u"13800000000"_s << u"地区：上海"_s << u"签名：加油"_s;
    QTest::newRow("no remark: titled by the nickname, no nickname line")
        << QString() << std::optional(u"13800000000"_s) << std::optional<QString>() << std::optional<QString>()
        << u"王五"_s << QString() << u"13800000000"_s << QString() << QString();
    QTest::newRow("no phone: an empty phone line")
        << QString() << std::optional<QString>() << std::optional<QString>() << std::optional<QString>() << u"王五"_s
        << QString() << QString() << QString() << QString();
    // Here the optionals are set but hold empty text, unlike the row above, where they are unset.
    // Both must give an empty line, so a prefix such as "地区：" does not appear with nothing after
    // it.
    QTest::newRow("empty region and signature: no lines")
        << QString() << std::optional(QString()) << std::optional(QString()) << std::optional(QString()) << u"王五"_s
        << QString() << QString() << QString() << QString();
}

void TestContactDetailRules::header()
{
    QFETCH(QString, remarkName);
    QFETCH(std::optional<QString>, phone);
    QFETCH(std::optional<QString>, region);
    QFETCH(std::optional<QString>, signature);

    ContactModel contact = card(u"u1"_s, u"王五"_s, remarkName);
    contact.user.phone = phone;
    contact.user.region = region;
    contact.user.signature = signature;
    // Qt treats a null and an empty QString as equal, so the QString() cells accept either form of
    // "no text".
    QTEST(ContactDetailRules::displayName(contact), "title");
    QTEST(ContactDetailRules::nicknameLine(contact), "nicknameLine");
    QTEST(ContactDetailRules::phoneLine(contact), "phoneLine");
    QTEST(ContactDetailRules::regionLine(contact), "regionLine");
    QTEST(ContactDetailRules::signatureLine(contact), "signatureLine");
}

void TestContactDetailRules::gender_data()
{
    QTest::addColumn<std::optional<int>>("gender");
    QTest::addColumn<GenderIcon>("icon");

    // 0 is a real value with its own icon. A rule that read an unset gender as 0 would give the
    // male icon and fail the "absent none" row.
    QTest::newRow("0 male") << std::optional(0) << GenderIcon::male;
    QTest::newRow("1 female") << std::optional(1) << GenderIcon::female;
    QTest::newRow("2 none") << std::optional(2) << GenderIcon::none;
    QTest::newRow("-1 none") << std::optional(-1) << GenderIcon::none;
    QTest::newRow("absent none") << std::optional<int>() << GenderIcon::none;
}

void TestContactDetailRules::gender()
{
    QFETCH(std::optional<int>, gender);
    ContactModel contact = card(u"u1"_s, u"王五"_s);
    contact.user.gender = gender;
    QTEST(ContactDetailRules::genderIcon(contact), "icon");
}

void TestContactDetailRules::moreRows_data()
{
    QTest::addColumn<std::optional<QStringList>>("phones");
    QTest::addColumn<std::optional<QStringList>>("tags");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QList<MoreRow>>("rows");

    // A MoreRow here is a label, a text and a list. Phones are joined into the text, "123" and
    // "456" giving "123, 456", while tags leave the text empty and travel as the list.
    const QStringList twoPhones{u"123"_s, u"456"_s};
    const QStringList tags{u"同事"_s, u"朋友"_s};
    QTest::newRow("all three, in order") << std::optional(twoPhones) << std::optional(tags) << u"见过一次"_s
                                         << QList<MoreRow>{{u"电话"_s, u"123, 456"_s, {}},
                                                           {u"标签"_s, QString(), tags},
                                                           {u"备忘"_s, u"见过一次"_s, {}}};
    QTest::newRow("nothing absent: no block")
        << std::optional<QStringList>() << std::optional<QStringList>() << QString() << QList<MoreRow>();
    // A list that is set but empty counts the same as an unset one: no row, not a label with
    // nothing beside it.
    QTest::newRow("nothing empty: no block")
        << std::optional(QStringList()) << std::optional(QStringList()) << QString() << QList<MoreRow>();
    // Rows are dropped one by one: unset phones and empty tags vanish, and the memo still gets its
    // row.
    QTest::newRow("memo only") << std::optional<QStringList>() << std::optional(QStringList()) << u"m"_s
                               << QList<MoreRow>{{u"备忘"_s, u"m"_s, {}}};
    QTest::newRow("one phone, no separator") << std::optional(QStringList{u"123"_s}) << std::optional<QStringList>()
                                             << QString() << QList<MoreRow>{{u"电话"_s, u"123"_s, {}}};
}

void TestContactDetailRules::moreRows()
{
    QFETCH(std::optional<QStringList>, phones);
    QFETCH(std::optional<QStringList>, tags);
    QFETCH(QString, memo);

    ContactModel contact = card(u"u1"_s, u"王五"_s);
    contact.phones = phones;
    contact.tags = tags;
    contact.memo = memo;
    // The account's own phone belongs to the header, never to this block.
    contact.user.phone = u"999"_s;
    // Since 999 is set for each table row, a leak of it would also break the "no block" cases,
    // which expect an empty list.
    QTEST(ContactDetailRules::moreRows(contact), "rows");
}

void TestContactDetailRules::actions_data()
{
    QTest::addColumn<QString>("shownUserId");
    QTest::addColumn<QString>("signedIn");
    QTest::addColumn<bool>("isFriend");
    // This column serves twice in actions(): as the expected result of isOwnCard and as an input
    // to bottomButton.
    QTest::addColumn<bool>("own");
    QTest::addColumn<BottomButton>("button");
    QTest::addColumn<bool>("refresh");

    QTest::newRow("contact: send a message")
        << u"u1"_s << u"me"_s << true << false << BottomButton::sendMessage << true;
    QTest::newRow("stranger: add") << u"u1"_s << u"me"_s << false << false << BottomButton::addFriend << true;
    QTest::newRow("own card: no button, no refresh")
        << u"me"_s << u"me"_s << false << true << BottomButton::none << false;
    // Being the own card outranks being a contact, so isFriend is true here and the button is
    // still none.
    QTest::newRow("own card held as a contact: still no button")
        << u"me"_s << u"me"_s << true << true << BottomButton::none << false;
    QTest::newRow("signed out: never the own card")
        << u"u1"_s << QString() << false << false << BottomButton::addFriend << true;
    // Two empty ids are equal as strings, so a bare comparison would call this the own card. The
    // rule must reject that case, and it must also not ask for a refresh, as there is no user id
    // to ask about.
    QTest::newRow("signed out, empty id: not own, no refresh")
        << QString() << QString() << false << false << BottomButton::addFriend << false;
}

void TestContactDetailRules::actions()
{
    QFETCH(QString, shownUserId);
    QFETCH(QString, signedIn);
    QFETCH(bool, isFriend);
    QFETCH(bool, own);

    const ContactModel contact = card(shownUserId, u"n"_s);
    // bottomButton below gets the table's value for own, not this result, so each rule is checked
    // by itself.
    QCOMPARE(ContactDetailRules::isOwnCard(contact, signedIn), own);
    QTEST(ContactDetailRules::bottomButton(own, isFriend), "button");
    QTEST(ContactDetailRules::shouldLoadLatestUser(shownUserId, signedIn), "refresh");
}

void TestContactDetailRules::localConversationFieldByField_data()
{
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("infoId");

    // The ids depend on which user is named first: the signed-in one is.
    QTest::newRow("own id sorts first") << u"a-me"_s << u"b-peer"_s << u"sc_a-me_b-peer_1"_s << u"sc_a-me_b-peer"_s;
    // The ids are put in sorted order, so a-peer comes before b-me although b-me is signed in. The
    // last part of the conversation id tells the cases apart: 1 when the own id sorts first, 0
    // when the peer's does. The info id has no such part.
    QTest::newRow("peer id sorts first") << u"b-me"_s << u"a-peer"_s << u"sc_a-peer_b-me_0"_s << u"sc_a-peer_b-me"_s;
}

void TestContactDetailRules::localConversationFieldByField()
{
    QFETCH(QString, own);
    QFETCH(QString, peer);
    QFETCH(QString, id);
    QFETCH(QString, infoId);

    UserModel peerUser;
    peerUser.objectId = peer;
    peerUser.nickname = u"王五"_s;
    // The time is passed in as a fixed value, 1,700,000,000 seconds after the epoch, so the four
    // timestamps below can be compared exactly without touching the clock.
    const IsoDateTime at = IsoDateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000);
    const ConversationModel c = ContactDetailRules::localSingleConversation(own, peerUser, at);

    QCOMPARE(c.objectId, id);
    QCOMPARE(c.createdAt, at);
    QCOMPARE(c.updatedAt, at);
    QCOMPARE(c.type, u"single"_s);
    QCOMPARE(c.userId, own);
    QCOMPARE(c.status, u"normal"_s);
    QCOMPARE(c.isTop, false);
    QCOMPARE(c.isMute, false);
    QCOMPARE(c.isShowNickname, false);
    QCOMPARE(c.saveToContact, false);
    QCOMPARE(c.unreadCount, 0);
    // The name is present but empty, which is not the same as unset: an empty optional would fail
    // here. Compare info.name further down, which must be unset.
    QCOMPARE(c.name, std::optional(QString()));
    QCOMPARE(c.toUser, std::optional(peerUser));
    QVERIFY(!c.nickname);
    QVERIFY(!c.remark);
    QVERIFY(!c.readNoticeId);
    QVERIFY(!c.deleteAt);

    const ConversationInfo &info = c.info;
    QCOMPARE(info.objectId, infoId);
    QCOMPARE(info.createdAt, at);
    QCOMPARE(info.updatedAt, at);
    QCOMPARE(info.userId, own);
    QCOMPARE(info.leader, std::optional(QString()));
    QCOMPARE(info.status, QString());
    QCOMPARE(info.type, u"single"_s);
    // The list is compared in order: the peer comes first, then the signed-in user.
    QCOMPARE(info.members, (QStringList{peer, own}));
    QCOMPARE(info.isCustomAvatar, false);
    // Of the info's flags checked here, this is the one that starts as true, so a record left with
    // all flags false would not match.
    QCOMPARE(info.allowQrCodeJoin, true);
    QCOMPARE(info.needAdminApproval, false);
    QCOMPARE(info.onlyAdminCanRename, false);
    QCOMPARE(info.admins, QStringList());
    QVERIFY(!info.name);
    QVERIFY(!info.avatar);
    QVERIFY(!info.notice);
    QVERIFY(!info.users);
    QVERIFY(!info.lastMessage);
}

BREVANT_TEST_GUILESS_MAIN(TestContactDetailRules)
#include "tst_contact_detail_rules.moc"

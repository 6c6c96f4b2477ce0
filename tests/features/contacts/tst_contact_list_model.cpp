/*
 * Feeds the contact and group list models small hand-made lists, then compares the rows they
 * expose and the change signals they emit with expected text. Short strings become contacts on the
 * way in, and model rows become short strings on the way out, so both sides of a comparison are
 * plain lists. The signal tests fill a model first, attach a recorder, and then apply the change
 * under test. The conversation tests pin the process-wide clock, which is released after the last
 * test.
 */
#include "core/utils/clock.h"
#include "features/chat/forward_selection_controller.h"
#include "features/contacts/contact_list_controller.h"
#include "features/contacts/contact_list_model.h"
#include "features/contacts/file_transfer_conversation.h"
#include "features/contacts/group_list_model.h"
#include "model_signal_recorder.h"
#include "test_registry.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// "id:nickname" or "id:nickname:remark name".
ContactModel sectionContact(const QString &line)
{
    // "1:Zoe:Alice" gives user 1, nickname Zoe and remark Alice. value() returns an empty string
    // for a part that is not there, so "1:Amy" has no remark and "1:" has an empty nickname. Names
    // in the tables must not contain a colon.
    const QStringList parts = line.split(u':');
    ContactModel contact;
    contact.objectId = u"c-"_s + parts.value(0);
    contact.user.objectId = parts.value(0);
    contact.user.nickname = parts.value(1);
    contact.remarkName = parts.value(2);
    return contact;
}

QList<ContactModel> sectionContacts(const QStringList &lines)
{
    QList<ContactModel> contacts;
    for (const QString &line : lines)
        contacts.append(sectionContact(line));
    return contacts;
}

// The model's rows as "letter:id" lines.
QStringList sectionShape(const ContactListModel &model)
{
    // Reads through the model's roles, as a view would, so the result reflects what the model
    // exposes and not the list it was given.
    QStringList shape;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        shape.append(index.data(ContactListModel::SectionRole).toString() + u':' +
                     index.data(ContactListModel::UserIdRole).toString());
    }
    return shape;
}

// A fixed UTC instant, so the expected timestamps do not depend on the machine's time or zone.
const QDateTime kSectionsNow(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
} // namespace

// The contacts tab without a window: letter sections, the sectioned model
// following the store row by row, the friend count, the group tiles' texts,
// and the file-transfer conversation made locally.
class TestContactListModel : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase();

    void sections_data();
    void sections();
    void rowsFollowTheStore_data();
    void rowsFollowTheStore();
    void titlesAndSignatures();
    void friendCountText_data();
    void friendCountText();
    void groupTexts_data();
    void groupTexts();
    void groupsKeepTheStoreOrder();
    void fileTransferConversationFieldByField();
    void forwardingUsesTheSameFileTransferConversation();
};

void TestContactListModel::cleanupTestCase()
{
    // The two conversation tests replace the clock and leave it replaced, so the override is taken
    // back here, once they have all run.
    Clock::setNowForTesting({});
}

void TestContactListModel::sections_data()
{
    QTest::addColumn<QStringList>("contacts"); // in the store's order
    QTest::addColumn<QStringList>("rows");     // "letter:id", top to bottom

    QTest::newRow("empty nickname under #") << QStringList{u"1:"_s, u"2:ann"_s} << QStringList{u"#:1"_s, u"A:2"_s};
    // The key is the first character itself, "3M" giving "3"; digits are not gathered under one
    // shared heading.
    QTest::newRow("a digit is its own key") << QStringList{u"1:3M"_s, u"2:Zed"_s} << QStringList{u"3:1"_s, u"Z:2"_s};
    QTest::newRow("b and B under B, in the store's order")
        << QStringList{u"1:Bob"_s, u"2:bill"_s} << QStringList{u"B:1"_s, u"B:2"_s};
    QTest::newRow("张 under Z") << QStringList{u"1:Anna"_s, u"2:张三"_s} << QStringList{u"A:1"_s, u"Z:2"_s};
    // The remark Alice would sort before Amy, yet the row stays under Z because the nickname is
    // Zoe.
    QTest::newRow("a remark name is filed under its nickname")
        << QStringList{u"1:Zoe:Alice"_s, u"2:Amy"_s} << QStringList{u"A:2"_s, u"Z:1"_s};
    // Both the digits and the letters arrive out of order here, so the expected rows come from
    // sorting the keys: #, 0, 9, A, C, Z.
    QTest::newRow("# before digits before A to Z")
        << QStringList{u"1:Carl"_s, u"2:9lives"_s, u"3:"_s, u"4:Able"_s, u"5:0day"_s, u"6:周"_s}
        << QStringList{u"#:3"_s, u"0:5"_s, u"9:2"_s, u"A:4"_s, u"C:1"_s, u"Z:6"_s};
    // All three fall under Z, and they stay 1, 2, 3. Grouping has to be stable: sorting by name
    // inside a section would undo the order the store chose.
    QTest::newRow("rows of a section keep the given order, not the name's")
        << QStringList{u"1:zz"_s, u"2:Za"_s, u"3:周"_s} << QStringList{u"Z:1"_s, u"Z:2"_s, u"Z:3"_s};
    QTest::newRow("no contacts") << QStringList{} << QStringList{};
}

void TestContactListModel::sections()
{
    QFETCH(QStringList, contacts);
    QFETCH(QStringList, rows);
    ContactListModel model;
    // Checks the model's signals and indexes against Qt's model contract and turns a breach into a
    // test failure. It is attached before the first setContacts so that it sees that insertion
    // too.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setContacts(sectionContacts(contacts));
    QCOMPARE(sectionShape(model), rows);
    QCOMPARE(model.count(), contacts.size());
    // The rows are the store's grouping by letter, sorted, one after the other.
    QStringList grouped;
    for (const ContactGroup &group : ContactListModel::sections(sectionContacts(contacts)))
        for (const ContactModel &contact : group.contacts)
            grouped.append(group.initial + u':' + contact.user.objectId);
    QCOMPARE(grouped, rows);
}

void TestContactListModel::rowsFollowTheStore_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    // Expected signals as text: "insert" and "remove" give the first and last row, "move" gives
    // source and destination, and "data" gives the row and its changed roles.
    QTest::addColumn<QStringList>("rowSignals");

    const QStringList start{u"a:Amy"_s, u"b:Bob"_s, u"c:Carl"_s, u"d:Dan"_s};
    QTest::newRow("the first fill is one insertion") << QStringList{} << start << QStringList{u"insert 0-3"_s};
    // Qt counts a move's destination before the row is taken out, so moving row 1 to the end of
    // four rows reads 1->4 and the row lands at 3. The data signal follows the move and therefore
    // names row 3. Its roles include section, because B became Z.
    QTest::newRow("a rename across letters: one move and that row's data")
        << start << QStringList{u"a:Amy"_s, u"c:Carl"_s, u"d:Dan"_s, u"b:Zed"_s}
        << QStringList{u"move 1->4"_s, u"data 3 contact,section,title,nickname"_s};
    // Bob to Bea stays under B, so section is not among the roles. The title is, because without a
    // remark it is the nickname.
    QTest::newRow("a rename within its letter changes one row")
        << start << QStringList{u"a:Amy"_s, u"b:Bea"_s, u"c:Carl"_s, u"d:Dan"_s}
        << QStringList{u"data 1 contact,title,nickname"_s};
    // The nickname is still Bob, so neither its role nor the section is reported.
    QTest::newRow("a remark name changes the title, not the place")
        << start << QStringList{u"a:Amy"_s, u"b:Bob:老板"_s, u"c:Carl"_s, u"d:Dan"_s}
        << QStringList{u"data 1 contact,title"_s};
    QTest::newRow("a deletion removes one row")
        << start << QStringList{u"a:Amy"_s, u"c:Carl"_s, u"d:Dan"_s} << QStringList{u"remove 1-1"_s};
    // "Bo" would sort before "Bob", but the store lists it after, so it goes in at row 2, the end
    // of section B.
    QTest::newRow("a new contact is one insertion in its section")
        << start << QStringList{u"a:Amy"_s, u"b:Bob"_s, u"e:Bo"_s, u"c:Carl"_s, u"d:Dan"_s}
        << QStringList{u"insert 2-2"_s};
    QTest::newRow("everyone gone: one removal") << start << QStringList{} << QStringList{u"remove 0-3"_s};
}

// Rows are matched by user id: the view keeps its delegates and never starts over.
void TestContactListModel::rowsFollowTheStore()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QStringList, rowSignals);
    ContactListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setContacts(sectionContacts(before));
    // Attached after the first fill, so it holds just the signals of the second setContacts.
    // take() must also empty the record, or the last check would see the old signals again.
    ModelSignalRecorder recorder(model);
    model.setContacts(sectionContacts(after));
    QCOMPARE(recorder.take(), rowSignals);
    QCOMPARE(model.count(), after.size());
    // The same list again says nothing.
    model.setContacts(sectionContacts(after));
    QCOMPARE(recorder.take(), QStringList());
}

void TestContactListModel::titlesAndSignatures()
{
    ContactListModel model;
    // One contact without a remark or signature and one with both, to show each role with and
    // without its source value.
    ContactModel plain = sectionContact(u"1:Amy"_s);
    plain.user.avatar = u"avatars/amy.png"_s;
    ContactModel remarked = sectionContact(u"2:Bob:老板"_s);
    remarked.user.signature = u"今天也要加油"_s;
    model.setContacts({plain, remarked});

    const QModelIndex first = model.index(0);
    QCOMPARE(first.data(ContactListModel::TitleRole).toString(), u"Amy"_s);
    QCOMPARE(first.data(ContactListModel::SignatureRole).toString(), QString());
    QCOMPARE(first.data(ContactListModel::AvatarRole).toString(), u"avatars/amy.png"_s);
    const QModelIndex second = model.index(1);
    QCOMPARE(second.data(ContactListModel::TitleRole).toString(), u"老板"_s);
    // The remark replaces the title alone; the nickname stays readable through its own role.
    QCOMPARE(second.data(ContactListModel::NicknameRole).toString(), u"Bob"_s);
    QCOMPARE(second.data(ContactListModel::SignatureRole).toString(), u"今天也要加油"_s);
    QCOMPARE(second.data(ContactListModel::ContactRole).value<ContactModel>(), remarked);
}

void TestContactListModel::friendCountText_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << u"0 个朋友"_s;
    QTest::newRow("one") << 1 << u"1 个朋友"_s;
    // The number is written plainly, 5000 and not "5,000", whatever separators a locale would use.
    QTest::newRow("thousands, no grouping") << 5000 << u"5000 个朋友"_s;
}

void TestContactListModel::friendCountText()
{
    QFETCH(int, count);
    QFETCH(QString, text);
    QCOMPARE(ContactListController::friendCountText(count), text);
}

void TestContactListModel::groupTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("infoName");
    QTest::addColumn<int>("members");
    QTest::addColumn<QString>("shownName");
    QTest::addColumn<QString>("countText");

    QTest::newRow("own name first") << u"我的群"_s << u"项目组"_s << 3 << u"我的群"_s << u"3人"_s;
    QTest::newRow("else the info's name") << QString() << u"项目组"_s << 12 << u"项目组"_s << u"12人"_s;
    QTest::newRow("neither: 群聊") << QString() << QString() << 0 << u"群聊"_s << u"0人"_s;
}

void TestContactListModel::groupTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, infoName);
    QFETCH(int, members);
    QFETCH(QString, shownName);
    QFETCH(QString, countText);
    ConversationModel group;
    group.objectId = u"g1_me"_s;
    group.type = u"group"_s;
    // A null cell leaves the optional unset, so the rows with QString() test a name that is
    // absent, not one that is present and empty.
    if (!name.isNull()) group.name = name;
    if (!infoName.isNull()) group.info.name = infoName;
    // Only the length matters: 12 members become u0 to u11 and must read "12人". info.users stays
    // unset, so the count has to come from the member ids.
    for (int i = 0; i < members; ++i)
        group.info.members.append(u"u%1"_s.arg(i));
    QCOMPARE(GroupListModel::nameOf(group), shownName);
    QCOMPARE(GroupListModel::memberCountText(group), countText);
}

void TestContactListModel::groupsKeepTheStoreOrder()
{
    const auto conversation = [](const QString &id, const QString &type) {
        ConversationModel c;
        c.objectId = id;
        c.type = type;
        return c;
    };
    GroupListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The single and file conversations are mixed in to be dropped. g2 stands before g1 so that
    // sorting by id would be noticed.
    model.setConversations({conversation(u"g2"_s, u"group"_s), conversation(u"s1"_s, u"single"_s),
                            conversation(u"g1"_s, u"group"_s), conversation(u"f1"_s, u"file"_s)});
    QCOMPARE(model.count(), 2);
    QCOMPARE(model.index(0).data(GroupListModel::ObjectIdRole).toString(), u"g2"_s);
    QCOMPARE(model.index(1).data(GroupListModel::ObjectIdRole).toString(), u"g1"_s);

    ModelSignalRecorder recorder(model);
    model.setConversations({conversation(u"g1"_s, u"group"_s), conversation(u"g2"_s, u"group"_s)});
    // Swapping two rows could be told in two ways. This pins one: g2 moves from row 0 to past the
    // end, destination 2, and g1 is not moved.
    QCOMPARE(recorder.take(), QStringList{u"move 0->2"_s});
}

// Built before the server has the conversation; every field as the chat store and the chat page read it.
void TestContactListModel::fileTransferConversationFieldByField()
{
    // Set before build(), which is given a user id and no time, so its timestamps come from the
    // clock.
    Clock::setNowForTesting([] { return kSectionsNow; });
    const ConversationModel c = FileTransferConversation::build(u"u-me"_s);
    const IsoDateTime at = IsoDateTime::fromDateTime(kSectionsNow);

    QCOMPARE(c.objectId, u"file_u-me"_s);
    QCOMPARE(c.createdAt, at);
    QCOMPARE(c.updatedAt, at);
    QCOMPARE(c.type, u"file"_s);
    QCOMPARE(c.userId, u"u-me"_s);
    QCOMPARE(c.status, u"normal"_s);
    QCOMPARE(c.isTop, false);
    QCOMPARE(c.isMute, false);
    QCOMPARE(c.isShowNickname, false);
    QCOMPARE(c.saveToContact, false);
    QCOMPARE(c.unreadCount, 0);
    QCOMPARE(c.name, std::optional<QString>(u"文件传输助手"_s));
    QVERIFY(!c.nickname);
    QVERIFY(!c.remark);
    QVERIFY(!c.readNoticeId);
    QVERIFY(!c.toUser);
    QVERIFY(!c.deleteAt);

    const ConversationInfo &info = c.info;
    // The info has the same id as the conversation itself, with nothing added or removed.
    QCOMPARE(info.objectId, u"file_u-me"_s);
    QCOMPARE(info.createdAt, at);
    QCOMPARE(info.updatedAt, at);
    QCOMPARE(info.userId, u"u-me"_s);
    QCOMPARE(info.name, std::optional<QString>(u"文件传输助手"_s));
    QVERIFY(!info.avatar);
    QCOMPARE(info.status, QString());
    QCOMPARE(info.type, u"file"_s);
    // The user is the sole member, which goes with toUser being unset above: there is no other
    // person in this conversation.
    QCOMPARE(info.members, QStringList{u"u-me"_s});
    QVERIFY(!info.users);
    QVERIFY(!info.lastMessage);
    QVERIFY(!info.notice);
    QCOMPARE(info.isCustomAvatar, false);
    QCOMPARE(info.allowQrCodeJoin, true);
    QCOMPARE(info.needAdminApproval, false);
    QCOMPARE(info.onlyAdminCanRename, false);
    // The leader is set to empty text, not left unset, so an empty optional would fail.
    QCOMPARE(info.leader, std::optional<QString>(QString()));
    QCOMPARE(info.admins, QStringList());

    // Nobody signed in: an empty id.
    QCOMPARE(FileTransferConversation::build(QString()).objectId, u"file_"_s);
}

// The forward page's file-transfer row stands for the same record, or the store's own when it holds one.
void TestContactListModel::forwardingUsesTheSameFileTransferConversation()
{
    // The next comparison builds the conversation twice, and the timestamps are part of it. With a
    // running clock the two could differ.
    Clock::setNowForTesting([] { return kSectionsNow; });
    QCOMPARE(ForwardSelectionController::fileTransferConversation({}, u"u-me"_s),
             FileTransferConversation::build(u"u-me"_s));

    // The new id and the changed flag make this record differ from a freshly built one, so the
    // last check passes only if the held record itself is returned.
    ConversationModel held = FileTransferConversation::build(u"u-me"_s);
    held.objectId = u"server-record"_s;
    held.isShowNickname = true;
    // Placed first in the list, so picking the first conversation without looking at its type
    // would fail.
    ConversationModel single;
    single.objectId = u"s1"_s;
    single.type = u"single"_s;
    single.info.type = u"single"_s;
    QCOMPARE(ForwardSelectionController::fileTransferConversation({single, held}, u"u-me"_s), held);
}

BREVANT_TEST_GUILESS_MAIN(TestContactListModel)
#include "tst_contact_list_model.moc"

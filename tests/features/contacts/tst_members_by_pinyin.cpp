#include "core/models/user_model.h"
#include "core/utils/pinyin_initial.h"
#include "features/contacts/contact_provider.h"
#include "test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Letter groups of names: the initial of a nickname and the grouping of users
// and of contacts by it, as the member pickers and the contact list show them.
class TestMembersByPinyin : public QObject
{
    Q_OBJECT

private slots:
    void initialOfName_data();
    void initialOfName();
    void groupsKeepTheGivenOrder();
    void contactsGroupByTheirUsersNickname();
};

void TestMembersByPinyin::initialOfName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initial");

    QTest::newRow("lower-case Latin") << u"bob"_s << u"B"_s;
    QTest::newRow("upper-case Latin") << u"Bob"_s << u"B"_s;
    QTest::newRow("Han 张") << u"张三"_s << u"Z"_s;
    QTest::newRow("Han 李") << u"李四"_s << u"L"_s;
    QTest::newRow("Han 欧 (a vowel reading)") << u"欧阳"_s << u"O"_s;
    QTest::newRow("Han 吕 (ü spelled in ASCII)") << u"吕布"_s << u"L"_s;
    QTest::newRow("digit") << u"1号"_s << u"1"_s;
    QTest::newRow("accented Latin is no ASCII letter") << u"élan"_s << u"É"_s;
    QTest::newRow("Cyrillic upper-cased") << u"ёж"_s << u"Ё"_s;
    QTest::newRow("kana stays itself") << u"さくら"_s << u"さ"_s;
    QTest::newRow("emoji whole, not half a pair") << u"😀笑"_s << u"😀"_s;
    QTest::newRow("Han the tables cannot spell") << u"\U0002A6D6"_s << u"#"_s;
    QTest::newRow("empty") << QString() << u"#"_s;
    QTest::newRow("blank") << u" x"_s << u" "_s;
}

void TestMembersByPinyin::initialOfName()
{
    QFETCH(QString, name);
    QFETCH(QString, initial);
    QCOMPARE(PinyinInitial::of(name), initial);
}

void TestMembersByPinyin::groupsKeepTheGivenOrder()
{
    const auto user = [](const QString &id, const QString &nickname) {
        UserModel u;
        u.objectId = id;
        u.nickname = nickname;
        return u;
    };
    const QList<UserModel> users{user(u"1"_s, u"张三"_s), user(u"2"_s, u"alice"_s), user(u"3"_s, QString()),
                                 user(u"4"_s, u"Zoe"_s),  user(u"5"_s, u"安娜"_s),  user(u"6"_s, u"8bit"_s),
                                 user(u"7"_s, u"周"_s)};

    const QList<MemberGroup> groups = ContactProvider::getMembersByPinyin(users);

    QStringList shape;
    for (const MemberGroup &group : groups) {
        QStringList ids;
        for (const UserModel &member : group.users)
            ids.append(member.objectId);
        shape.append(group.initial + u':' + ids.join(u','));
    }
    // Groups in the order of their first user; 张, Zoe and 周 share Z in input order.
    QCOMPARE(shape, (QStringList{u"Z:1,4,7"_s, u"A:2,5"_s, u"#:3"_s, u"8:6"_s}));
}

void TestMembersByPinyin::contactsGroupByTheirUsersNickname()
{
    // The remark name is what the user calls the contact, but the letter is the nickname's.
    const auto contact = [](const QString &id, const QString &nickname, const QString &remarkName) {
        ContactModel c;
        c.objectId = u"c"_s + id;
        c.remarkName = remarkName;
        c.user.objectId = id;
        c.user.nickname = nickname;
        return c;
    };
    const QList<ContactModel> contacts{contact(u"1"_s, u"王五"_s, u"Alice"_s), contact(u"2"_s, u"bob"_s, u"张总"_s),
                                       contact(u"3"_s, u"Bill"_s, QString()),  contact(u"4"_s, QString(), u"老王"_s),
                                       contact(u"5"_s, u"吴"_s, QString()),    contact(u"6"_s, u"3M"_s, QString())};

    const QList<ContactGroup> groups = ContactProvider::getContactsByPinyin(contacts);

    QStringList shape;
    for (const ContactGroup &group : groups) {
        QStringList ids;
        for (const ContactModel &member : group.contacts)
            ids.append(member.user.objectId);
        shape.append(group.initial + u':' + ids.join(u','));
    }
    // Keys in the order of their first contact (W before B before #), not
    // sorted; bob and Bill, 王 and 吴 share a letter in input order.
    QCOMPARE(shape, (QStringList{u"W:1,5"_s, u"B:2,3"_s, u"#:4"_s, u"3:6"_s}));
    // The contacts themselves, whole.
    QCOMPARE(groups.first().contacts, (QList<ContactModel>{contacts[0], contacts[4]}));
}

BREVANT_TEST_APPLESS_MAIN(TestMembersByPinyin)
#include "tst_members_by_pinyin.moc"

/*
 * Checks how SavedAccounts turns accounts into stored strings and back. An entry is one string of
 * five fields separated by bars: user id, nickname, avatar, contact and a last field written
 * empty. Some tests call the static conversions fromJson, fromUser and decode directly; the others
 * build a SavedAccounts on m_storage, change the list through it, and then look at accounts() or
 * at the raw strings under kEntry. Tests of old data put raw strings into the storage first,
 * bypassing the encoder.
 */
#include "core/models/user_model.h"
#include "failing_storage_service.h"
#include "features/auth/saved_accounts.h"
#include "test_registry.h"

#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(SavedAccounts::Account)

namespace {
using Account = SavedAccounts::Account;

const auto kEntry = QString::fromLatin1(SavedAccounts::kEntry);

// Avatar and contact are fixed, so two calls with the same id and nickname compare equal and a
// test can state its expected value by calling this again.
Account account(const QString &id, const QString &nickname = u"Nick"_s)
{
    return {.userId = id, .nickname = nickname, .avatar = u"/upload/a.png"_s, .contact = u"13800138000"_s};
}
} // namespace

// The saved-accounts list: its order, in-place updates, removal, the form of
// its entries (no token; escaped separators) and lists written by older
// versions.
class TestSavedAccounts : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void fromJson_data();
    void fromJson();
    void fromUserTakesPhoneElseEmail();

    void addUpdateRemoveKeepOrder();
    void updateOfAnUnknownAccountAddsNothing();
    void removeDropsEveryEntryOfTheId();

    void decode_data();
    void decode();
    void fieldsRoundTrip_data();
    void fieldsRoundTrip();
    void writingBackBlanksOldTokens();

private:
    std::unique_ptr<FailingStorageService> m_storage;
};

// Qt Test calls init before each test function and each data row, so none sees entries left by
// another.
void TestSavedAccounts::init()
{
    m_storage = std::make_unique<FailingStorageService>();
}

void TestSavedAccounts::fromJson_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<Account>("expected");

    // Both sources of the id and of the contact are present: objectId wins over id, and phone over
    // email.
    QTest::newRow("objectId and phone") << QJsonObject{{u"objectId"_s, u"u1"_s},       {u"id"_s, u"other"_s},
                                                       {u"nickname"_s, u"李雷"_s},     {u"avatar"_s, u"/a.png"_s},
                                                       {u"phone"_s, u"138"_s},         {u"email"_s, u"l@x.cn"_s},
                                                       {u"token"_s, u"secret-token"_s}}
                                        << Account{u"u1"_s, u"李雷"_s, u"/a.png"_s, u"138"_s};
    // The phone key exists but is empty, so the fallback to email has to test for emptiness, not
    // just for a missing key.
    QTest::newRow("id when objectId is missing, e-mail when phone is empty")
        << QJsonObject{{u"id"_s, u"u2"_s}, {u"phone"_s, u""_s}, {u"email"_s, u"h@x.cn"_s}}
        << Account{u"u2"_s, u""_s, u""_s, u"h@x.cn"_s};
    QTest::newRow("null fields read as empty")
        << QJsonObject{{u"objectId"_s, u"u3"_s}, {u"nickname"_s, QJsonValue::Null}, {u"phone"_s, QJsonValue::Null}}
        << Account{u"u3"_s, u""_s, u""_s, u""_s};
}

void TestSavedAccounts::fromJson()
{
    QFETCH(QJsonObject, json);
    QFETCH(Account, expected);
    QCOMPARE(SavedAccounts::fromJson(json), expected);
}

void TestSavedAccounts::fromUserTakesPhoneElseEmail()
{
    UserModel user;
    user.objectId = u"u1"_s;
    user.nickname = u"n"_s;
    user.avatar = u"a"_s;
    user.email = u"e@x.cn"_s;
    user.phone = u""_s;
    user.token = u"secret-token"_s;
    QCOMPARE(SavedAccounts::fromUser(user), (Account{u"u1"_s, u"n"_s, u"a"_s, u"e@x.cn"_s}));
    user.phone = u"139"_s;
    QCOMPARE(SavedAccounts::fromUser(user).contact, u"139"_s);
}

void TestSavedAccounts::addUpdateRemoveKeepOrder()
{
    SavedAccounts saved(*m_storage);
    saved.add(account(u"u1"_s, u"first"_s));
    saved.add(account(u"u2"_s, u"second"_s));
    saved.add(account(u"u3"_s, u"third"_s));
    // Signing in again as the first account replaces it where it stands.
    saved.add(account(u"u1"_s, u"first again"_s));
    QVERIFY(saved.update(account(u"u3"_s, u"third renamed"_s)));
    saved.remove(u"u2"_s);

    // Adding u1 again leaves three entries in the order u1, u2, u3; removing u2 then leaves u1
    // before u3.
    const QList<Account> expected{account(u"u1"_s, u"first again"_s), account(u"u3"_s, u"third renamed"_s)};
    QCOMPARE(saved.accounts(), expected);
    const QStringList written = m_storage->getStringList(kEntry).value();
    for (const QString &entry : written)
        QVERIFY2(entry.endsWith(u'|'), "the fifth field is always written empty");
}

void TestSavedAccounts::updateOfAnUnknownAccountAddsNothing()
{
    SavedAccounts saved(*m_storage);
    saved.add(account(u"u1"_s));
    // Taken after add, so only the failed update could move the counter: an unknown id must not
    // cause even a rewrite of the same list.
    const int writes = m_storage->setStringCalls();
    QVERIFY(!saved.update(account(u"u9"_s)));
    QCOMPARE(saved.accounts(), QList<Account>{account(u"u1"_s)});
    QCOMPARE(m_storage->setStringCalls(), writes);
}

void TestSavedAccounts::removeDropsEveryEntryOfTheId()
{
    // u1 stands twice, and u10 begins with the same characters, so removal has to compare whole
    // ids.
    m_storage->setStringList(kEntry, {u"u1|a|||"_s, u"u2|b|||"_s, u"u1|c|||"_s, u"u10|d|||"_s});
    SavedAccounts saved(*m_storage);
    // An empty id matches no entry, so all four stay.
    saved.remove(u""_s);
    QCOMPARE(saved.accounts().size(), 4);
    saved.remove(u"u1"_s);
    QCOMPARE(m_storage->getStringList(kEntry).value(), (QStringList{u"u2|b|||"_s, u"u10|d|||"_s}));
}

void TestSavedAccounts::decode_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<Account>("expected");

    QTest::newRow("five fields, as older versions wrote them")
        << u"u1|李雷|/a.png|138|old-token"_s << Account{u"u1"_s, u"李雷"_s, u"/a.png"_s, u"138"_s};
    QTest::newRow("missing trailing fields read as empty") << u"u1|n"_s << Account{u"u1"_s, u"n"_s, u""_s, u""_s};
    // The text splits into u1, a, b, /a.png, 138 and an empty rest. The first four fill the
    // account, so the avatar becomes "b", the contact "/a.png", and 138 is dropped.
    QTest::newRow("an unescaped bar in an old entry shifts the fields after it")
        << u"u1|a|b|/a.png|138|"_s << Account{u"u1"_s, u"a"_s, u"b"_s, u"/a.png"_s};
    QTest::newRow("a backslash before another character is literal")
        << u"u1|C:\\dir\\n|||"_s << Account{u"u1"_s, u"C:\\dir\\n"_s, u""_s, u""_s};
    QTest::newRow("escaped bar and backslash") << u"u1|a\\|b\\\\|||"_s << Account{u"u1"_s, u"a|b\\"_s, u""_s, u""_s};
}

void TestSavedAccounts::decode()
{
    QFETCH(QString, entry);
    QFETCH(Account, expected);
    QCOMPARE(SavedAccounts::decode(entry), expected);
}

void TestSavedAccounts::fieldsRoundTrip_data()
{
    QTest::addColumn<Account>("account");

    QTest::newRow("plain") << account(u"u1"_s);
    QTest::newRow("bar in the nickname") << account(u"u1"_s, u"Tom | Sales"_s);
    QTest::newRow("bars and backslashes everywhere") << Account{u"u|1"_s, u"\\|"_s, u"http://x/a|b.png"_s, u"a\\b|"_s};
    // Written unescaped, this nickname would put end\| into the entry, and decoding would take the
    // separator for part of the nickname.
    QTest::newRow("a trailing backslash before the separator") << account(u"u1"_s, u"end\\"_s);
    QTest::newRow("empty fields") << Account{u"u1"_s, u""_s, u""_s, u""_s};
}

void TestSavedAccounts::fieldsRoundTrip()
{
    // Inside this function the fetched row hides the helper function of the same name.
    QFETCH(Account, account);
    SavedAccounts saved(*m_storage);
    // The entries on both sides show that odd characters in the middle one do not spill over or
    // shift the order.
    saved.add(SavedAccounts::fromJson({{u"objectId"_s, u"first"_s}}));
    saved.add(account);
    saved.add(SavedAccounts::fromJson({{u"objectId"_s, u"last"_s}}));

    const QList<Account> read = saved.accounts();
    QCOMPARE(read.size(), 3);
    QCOMPARE(read.at(1), account);
    QCOMPARE(read.at(2).userId, u"last"_s);
    // Matching by id survives the escaping: an update lands on the same entry.
    QVERIFY(saved.update(account));
    QCOMPARE(saved.accounts().size(), 3);
}

void TestSavedAccounts::writingBackBlanksOldTokens()
{
    m_storage->setStringList(kEntry, {u"u1|李雷|/a.png|138|old-token-1"_s, u"u2|韩梅梅|||old-token-2"_s});
    SavedAccounts saved(*m_storage);
    // Adding one account writes the whole list back, so the old entries are encoded anew as well:
    // "138|old-token-1" ends up as "138|", with the other fields unchanged.
    saved.add(account(u"u3"_s));

    const QStringList written = m_storage->getStringList(kEntry).value();
    QCOMPARE(written.size(), 3);
    QCOMPARE(written.at(0), u"u1|李雷|/a.png|138|"_s);
    QCOMPARE(written.at(1), u"u2|韩梅梅|||"_s);
    QVERIFY(!written.join(u'\n').contains(u"old-token"_s));
}

BREVANT_TEST_GUILESS_MAIN(TestSavedAccounts)
#include "tst_saved_accounts.moc"

/*
 * Checks the decisions behind the contact settings as plain static functions, without window,
 * server or store: values go in, and the returned list, contact or message is compared. The phone
 * rules run from data tables, while the choice of the shown contact and the content of the shared
 * card are spelled out in one test each. The tests share no state and can run in any order.
 */
#include "features/contacts/contact_settings_controller.h"
#include "features/contacts/phone_editor_controller.h"
#include "test_registry.h"

#include <QJsonObject>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {
// The nickname is the same in every contact built here, so the remark name is what tells a test
// which record was chosen.
ContactModel settingsRulesContact(const QString &contactId, const QString &userId, const QString &remarkName)
{
    ContactModel contact;
    contact.objectId = contactId;
    contact.user.objectId = userId;
    contact.user.nickname = u"王五"_s;
    contact.remarkName = remarkName;
    return contact;
}
} // namespace

// The contact settings without a window: the phone editor's list rules, the
// contact the page shows, and the card it shares.
class TestContactSettingsRules : public QObject
{
    Q_OBJECT

private slots:
    void addingAPhone_data();
    void addingAPhone();
    void removingAPhoneTakesTheFirstOnly_data();
    void removingAPhoneTakesTheFirstOnly();
    void theShownContact();
    void theCardCarriesNoCredentials();
};

void TestContactSettingsRules::addingAPhone_data()
{
    QTest::addColumn<QStringList>("list");
    // The raw text of the field, before trimming.
    QTest::addColumn<QString>("entered");
    // None: nothing added, the field keeps its text.
    QTest::addColumn<std::optional<QStringList>>("expected");

    // Both kinds of number the rules must tell apart: one that others contain or extend, and one
    // with a hyphen.
    const QStringList held{u"123"_s, u"010-1234"_s};
    QTest::newRow("empty") << held << QString() << std::optional<QStringList>();
    QTest::newRow("blank") << held << u"   "_s << std::optional<QStringList>();
    QTest::newRow("exact duplicate") << held << u"123"_s << std::optional<QStringList>();
    // Trimming comes before the comparison: " 123 " becomes "123", which is already held, so
    // nothing is added.
    QTest::newRow("duplicate once trimmed") << held << u" 123 "_s << std::optional<QStringList>();
    QTest::newRow("trimmed before adding") << QStringList{} << u" 123 "_s << std::optional(QStringList{u"123"_s});
    QTest::newRow("appended at the end") << held << u"1234"_s
                                         << std::optional(QStringList{u"123"_s, u"010-1234"_s, u"1234"_s});
    // Numbers are compared as text, without normalising: "0101234" and "010-1234" count as two
    // entries.
    QTest::newRow("only an exact match counts")
        << held << u"0101234"_s << std::optional(QStringList{u"123"_s, u"010-1234"_s, u"0101234"_s});
}

void TestContactSettingsRules::addingAPhone()
{
    QFETCH(QStringList, list);
    QFETCH(QString, entered);
    QFETCH(std::optional<QStringList>, expected);
    // An empty optional means refused, which differs from an optional holding an unchanged list;
    // the comparison keeps the two apart.
    QCOMPARE(PhoneEditorController::withPhoneAdded(list, entered), expected);
}

void TestContactSettingsRules::removingAPhoneTakesTheFirstOnly_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QStringList>("expected");

    // From 1, 2, 1 only the entry at the front goes, which leaves 2, 1; the order of the rest is
    // kept.
    QTest::newRow("present twice: the first goes")
        << QStringList{u"1"_s, u"2"_s, u"1"_s} << u"1"_s << QStringList{u"2"_s, u"1"_s};
    // The last number may go as well: the result is an empty list, not a refusal.
    QTest::newRow("the last one") << QStringList{u"1"_s} << u"1"_s << QStringList{};
    QTest::newRow("absent: unchanged") << QStringList{u"1"_s} << u"2"_s << QStringList{u"1"_s};
}

void TestContactSettingsRules::removingAPhoneTakesTheFirstOnly()
{
    QFETCH(QStringList, list);
    QFETCH(QString, number);
    QFETCH(QStringList, expected);
    QCOMPARE(PhoneEditorController::withPhoneRemoved(list, number), expected);
}

// The store's entry with the argument's contact id, else the argument itself.
void TestContactSettingsRules::theShownContact()
{
    const ContactModel argument = settingsRulesContact(u"c-1"_s, u"u-1"_s, u"旧名"_s);
    const ContactModel stored = settingsRulesContact(u"c-1"_s, u"u-1"_s, u"新名"_s);
    const ContactModel other = settingsRulesContact(u"c-2"_s, u"u-2"_s, u"别人"_s);

    // The matching record stands second, so taking simply the first entry would fail here.
    QCOMPARE(ContactSettingsController::currentContact({other, stored}, argument)->remarkName, u"新名"_s);
    QCOMPARE(ContactSettingsController::currentContact({other}, argument)->remarkName, u"旧名"_s);
    // Matched by the contact's own id: a record of the same user under another contact id is not it.
    const ContactModel sameUserOtherRecord = settingsRulesContact(u"c-9"_s, u"u-1"_s, u"另一条"_s);
    QCOMPARE(ContactSettingsController::currentContact({sameUserOtherRecord}, argument)->remarkName, u"旧名"_s);
    // Without an argument there is no id to look for, so the result is empty even though the store
    // has a contact.
    QVERIFY(!ContactSettingsController::currentContact({stored}, std::nullopt));
}

// A local message of the card: its id from the epoch milliseconds, sending,
// no sender; the user's profile but never a token or key the record held.
void TestContactSettingsRules::theCardCarriesNoCredentials()
{
    // Token and keys are filled in, so their absence from the card shows that they were left out
    // and weren't just empty to begin with.
    UserModel user;
    user.objectId = u"u-1"_s;
    user.nickname = u"王五"_s;
    user.avatar = u"/files/a.png"_s;
    user.token = u"secret-token"_s;
    user.aesKey = u"secret-aes"_s;
    user.hmacKey = u"secret-hmac"_s;
    // The 123 milliseconds matter: an id or a creation time cut to whole seconds would end in 000
    // and fail both comparisons below.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'781'085'600'123, Qt::UTC);

    const MessageModel message = ContactSettingsController::cardMessage(user, at);
    QCOMPARE(message.objectId, u"temp_1781085600123"_s);
    QCOMPARE(message.createdAt.toDateTime(), at);
    QCOMPARE(message.userId, QString());
    QCOMPARE(message.status, std::optional(u"sending"_s));
    // The card isn't tied to a conversation yet, so the optional must have no value.
    QVERIFY(!message.conversationId);
    QVERIFY(!message.isRevoked);
    QCOMPARE(message.readCount, 0);
    QCOMPARE(message.content.value("type"_L1).toString(), u"user"_s);
    const QJsonObject card = message.content.value("user"_L1).toObject();
    QCOMPARE(card.value("objectId"_L1).toString(), u"u-1"_s);
    QCOMPARE(card.value("nickname"_L1).toString(), u"王五"_s);
    QCOMPARE(card.value("avatar"_L1).toString(), u"/files/a.png"_s);
    // Asks for the key itself, as an empty or null value under one of these names would also be
    // wrong; on failure the message names the key.
    for (const auto key : {"token"_L1, "aesKey"_L1, "hmacKey"_L1})
        QVERIFY2(!card.contains(key), key.data());
}

BREVANT_TEST_GUILESS_MAIN(TestContactSettingsRules)
#include "tst_contact_settings_rules.moc"

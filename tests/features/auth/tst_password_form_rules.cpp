/*
 * Checks the PasswordFormRules functions, which take the typed text and return the message to
 * show. Each _data function fills a table; Qt Test then runs the function of the same name without
 * the suffix once for each row, which fetches the columns by name and compares the returned string
 * with the error column. An accepted input is written as QString(), since a null and an empty
 * QString compare equal. The rows share no state, so they can be reordered or run singly.
 */
#include "features/auth/password_form_rules.h"
#include "test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
enum class ChangeInput { oldPassword, newPassword, confirmation };

// `count` copies of a character that takes two UTF-16 code units.
QString passwordPagePairs(int count)
{
    // The emoji lies outside the Basic Multilingual Plane, so QString stores it as a surrogate
    // pair and size() is twice count: 3 copies give 6 units.
    return u"😀"_s.repeated(count);
}

const auto kPasswordsDiffer = u"两次输入的密码不一致"_s;
} // namespace

// Lets the enum serve as a column type for addColumn and QFETCH. The macro has to stand at global
// scope, outside the namespace above.
Q_DECLARE_METATYPE(ChangeInput)

// The password reset and change forms' rules: which message each input
// gets, in which order the reset checks run, and that passwords are taken
// as typed and measured in UTF-16 code units.
class TestPasswordFormRules : public QObject
{
    Q_OBJECT

private slots:
    void resetEmail_data();
    void resetEmail();
    void resetChecks_data();
    void resetChecks();
    void changeInputs_data();
    void changeInputs();
};

void TestPasswordFormRules::resetEmail_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("error");

    QTest::newRow("empty") << QString() << u"请输入邮箱"_s;
    QTest::newRow("only spaces count as empty") << u"   "_s << u"请输入邮箱"_s;
    QTest::newRow("no domain") << u"li.lei@"_s << u"请输入有效的邮箱地址"_s;
    QTest::newRow("no at sign") << u"li.lei.example.com"_s << u"请输入有效的邮箱地址"_s;
    QTest::newRow("spaces around are trimmed before the check") << u" li.lei@example.com "_s << QString();
}

void TestPasswordFormRules::resetEmail()
{
    QFETCH(QString, email);
    QFETCH(QString, error);

    QCOMPARE(PasswordFormRules::resetEmailError(email), error);
}

void TestPasswordFormRules::resetChecks_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<int>("minLength");
    QTest::addColumn<QString>("error");

    const QString eight = u"Abcdef12"_s;
    const QString twenty = u"Abcdefghij0123456789"_s;
    const QString lengthFor8 = u"密码长度应为8-20位"_s;

    // Each check comes before the ones below it: every later input is wrong too.
    QTest::newRow("1. code empty") << QString() << QString() << u"x"_s << 8 << u"请输入验证码"_s;
    // Three inputs are wrong here: the code is blank, the password has 1 unit where 8 are
    // required, and the confirmation differs from it. Only the first failure is reported.
    QTest::newRow("1. code of spaces is empty") << u"  "_s << u"1"_s << u"2"_s << 8 << u"请输入验证码"_s;
    QTest::newRow("2. new password empty") << u"246810"_s << QString() << u"x"_s << 8 << u"请输入新密码"_s;
    // left(7) gives "Abcdef1", one unit short of 8. The empty confirmation is wrong as well, so
    // the row also fixes that the length is checked before it.
    QTest::newRow("3. one fewer than the minimum") << u"246810"_s << eight.left(7) << QString() << 8 << lengthFor8;
    QTest::newRow("3. one more than 20") << u"246810"_s << twenty + u"x"_s << QString() << 8 << lengthFor8;
    // These 9 units would pass with a minimum of 8 but fail with 10, and the message has to name
    // the minimum passed in.
    QTest::newRow("3. the minimum in the message")
        << u"246810"_s << u"Abcdefghi"_s << QString() << 10 << u"密码长度应为10-20位"_s;
    QTest::newRow("4. confirmation empty") << u"246810"_s << eight << QString() << 8 << u"请再次输入新密码"_s;
    // toLower() gives "abcdef12", where only the case of one letter has changed, so the comparison
    // must be case-sensitive.
    QTest::newRow("5. confirmation differs") << u"246810"_s << eight << eight.toLower() << 8 << kPasswordsDiffer;

    // Both limits are inclusive: 8 and 20 units are accepted, while 7 and 21 are refused above.
    QTest::newRow("exactly the minimum") << u"246810"_s << eight << eight << 8 << QString();
    QTest::newRow("exactly 20") << u"246810"_s << twenty << twenty << 8 << QString();
    QTest::newRow("code trimmed") << u" 246810 "_s << eight << eight << 8 << QString();
    // Never trimmed: the spaces are part of the password.
    QTest::newRow("spaces count toward the length") << u"246810"_s << u" Abcde1 "_s << u" Abcde1 "_s << 8 << QString();
    QTest::newRow("spaces of the password must be confirmed")
        << u"246810"_s << u" Abcde1 "_s << u"Abcde1"_s << 8 << kPasswordsDiffer;
    QTest::newRow("8 spaces are a password") << u"246810"_s << u"        "_s << u"        "_s << 8 << QString();
    // UTF-16 code units: 4 such characters are 8 units, 11 are 22.
    QTest::newRow("surrogate pairs: 8 units")
        << u"246810"_s << passwordPagePairs(4) << passwordPagePairs(4) << 8 << QString();
    QTest::newRow("surrogate pairs: 7 units")
        << u"246810"_s << passwordPagePairs(3) + u"a"_s << QString() << 8 << lengthFor8;
    // Counted as characters, 11 would fit between 8 and 20; counted as units, 22 is too long.
    QTest::newRow("surrogate pairs: 22 units") << u"246810"_s << passwordPagePairs(11) << QString() << 8 << lengthFor8;
}

void TestPasswordFormRules::resetChecks()
{
    QFETCH(QString, code);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(int, minLength);
    QFETCH(QString, error);

    QCOMPARE(PasswordFormRules::resetError(code, password, confirmation, minLength), error);
}

void TestPasswordFormRules::changeInputs_data()
{
    QTest::addColumn<ChangeInput>("input");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("error");

    const QString tooShort = u"新密码长度至少为6位"_s;
    // The newPassword column matters to the confirmation rows alone, so the other rows leave it
    // empty.
    QTest::newRow("old: empty") << ChangeInput::oldPassword << QString() << QString() << u"请输入旧密码"_s;
    QTest::newRow("old: a space is a password") << ChangeInput::oldPassword << u" "_s << QString() << QString();
    QTest::newRow("old: any length") << ChangeInput::oldPassword << u"1"_s << QString() << QString();

    QTest::newRow("new: empty") << ChangeInput::newPassword << QString() << QString() << u"请输入新密码"_s;
    QTest::newRow("new: 5") << ChangeInput::newPassword << u"Abc12"_s << QString() << tooShort;
    QTest::newRow("new: 6") << ChangeInput::newPassword << u"Abc123"_s << QString() << QString();
    QTest::newRow("new: 40, no maximum") << ChangeInput::newPassword << u"Abcd1234"_s.repeated(5) << QString()
                                         << QString();
    // The spaces are not trimmed away, so the text gets past the empty check and fails with 5
    // units against 6.
    QTest::newRow("new: 5 spaces are short, not empty")
        << ChangeInput::newPassword << u"     "_s << QString() << tooShort;
    QTest::newRow("new: surrogate pairs, 6 units")
        << ChangeInput::newPassword << passwordPagePairs(3) << QString() << QString();
    QTest::newRow("new: surrogate pairs, 4 units")
        << ChangeInput::newPassword << passwordPagePairs(2) << QString() << tooShort;

    // An empty confirmation also differs from "Abc123", so emptiness must be tested before
    // equality.
    QTest::newRow("confirmation: empty") << ChangeInput::confirmation << QString() << u"Abc123"_s << u"请确认新密码"_s;
    QTest::newRow("confirmation: differs")
        << ChangeInput::confirmation << u"Abc124"_s << u"Abc123"_s << kPasswordsDiffer;
    QTest::newRow("confirmation: a trailing space differs")
        << ChangeInput::confirmation << u"Abc123 "_s << u"Abc123"_s << kPasswordsDiffer;
    QTest::newRow("confirmation: the same") << ChangeInput::confirmation << u"Abc123"_s << u"Abc123"_s << QString();
}

void TestPasswordFormRules::changeInputs()
{
    QFETCH(ChangeInput, input);
    QFETCH(QString, text);
    QFETCH(QString, newPassword);
    QFETCH(QString, error);

    // An enumerator added without a case here would match nothing, and its rows would pass with
    // nothing compared.
    switch (input) {
    case ChangeInput::oldPassword:
        QCOMPARE(PasswordFormRules::oldPasswordError(text), error);
        break;
    case ChangeInput::newPassword:
        QCOMPARE(PasswordFormRules::newPasswordError(text), error);
        break;
    case ChangeInput::confirmation:
        QCOMPARE(PasswordFormRules::confirmationError(text, newPassword), error);
        break;
    }
}

BREVANT_TEST_APPLESS_MAIN(TestPasswordFormRules)

#include "tst_password_form_rules.moc"

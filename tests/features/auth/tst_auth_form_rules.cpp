/*
 * Runs sample texts through the form's field rules and compares the returned message, where an
 * empty string means the text is accepted. The rows name a field, and authFieldError() turns that
 * name into the matching AuthFormRules call, so one test body serves them all. A second table
 * checks which address strings become a URL for the browser and which give an empty QUrl. Both
 * tests call plain functions and need neither a window nor a server.
 */
#include "features/auth/auth_form_rules.h"
#include "features/auth/auth_page_controller.h"
#include "test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
enum class AuthField { nickname, phone, email, account, signInPassword, registerPassword };

// minLength reaches only the two password rules; for the other fields the 6 in the rows has no
// effect.
QString authFieldError(AuthField field, const QString &text, int minLength)
{
    switch (field) {
    case AuthField::nickname:
        return AuthFormRules::nicknameError(text);
    case AuthField::phone:
        return AuthFormRules::phoneError(text);
    case AuthField::email:
        return AuthFormRules::emailError(text);
    case AuthField::account:
        return AuthFormRules::accountError(text);
    case AuthField::signInPassword:
        // The flag is what separates the two password cases: with a minimum of 6, "12345" passes
        // with false and is refused with true.
        return AuthFormRules::passwordError(text, false, minLength);
    case AuthField::registerPassword:
        return AuthFormRules::passwordError(text, true, minLength);
    }
    // Every enumerator returns above, so this is reached only by a value outside the enum.
    return {};
}

// `count` copies of a character that takes two UTF-16 code units.
QString surrogatePairs(int count)
{
    // The character lies outside the Basic Multilingual Plane, so 10 copies give a QString whose
    // size() is 20.
    return u"😀"_s.repeated(count);
}
} // namespace

// Lets QTest::addColumn and QFETCH carry the enum as a column value.
Q_DECLARE_METATYPE(AuthField)

// The sign-in and registration form's field rules, and which addresses the
// download link may hand to the system browser.
class TestAuthFormRules : public QObject
{
    Q_OBJECT

private slots:
    void fieldRules_data();
    void fieldRules();
    void webSiteAddresses_data();
    void webSiteAddresses();
};

void TestAuthFormRules::fieldRules_data()
{
    QTest::addColumn<AuthField>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("minLength");
    QTest::addColumn<QString>("error");

    // Ten letters and ten digits, exactly the longest password that is accepted.
    const QString twenty = u"Abcdefghij0123456789"_s;
    const QString tooLong = u"密码长度不能超过20位"_s;

    QTest::newRow("nickname empty") << AuthField::nickname << u""_s << 6 << u"请输入昵称"_s;
    // A tab counts as blank just as spaces do, so this gets the same message as an empty text.
    QTest::newRow("nickname only spaces") << AuthField::nickname << u"  \t"_s << 6 << u"请输入昵称"_s;
    QTest::newRow("nickname") << AuthField::nickname << u" 李雷 "_s << 6 << QString();

    QTest::newRow("phone empty") << AuthField::phone << u" "_s << 6 << u"请输入手机号"_s;
    QTest::newRow("phone checked trimmed") << AuthField::phone << u" 13800138000 "_s << 6 << QString();
    QTest::newRow("phone of 10 digits") << AuthField::phone << u"1380013800"_s << 6 << u"请输入正确的手机号"_s;
    // This has eleven digits like the accepted 13800138000, so it is refused for its leading
    // digits and not for its length.
    QTest::newRow("phone not a mobile number") << AuthField::phone << u"12800138000"_s << 6 << u"请输入正确的手机号"_s;

    QTest::newRow("e-mail empty") << AuthField::email << u""_s << 6 << u"请输入邮箱"_s;
    QTest::newRow("e-mail checked trimmed") << AuthField::email << u" li.lei@example.com "_s << 6 << QString();
    QTest::newRow("e-mail without at-sign")
        << AuthField::email << u"li.lei.example.com"_s << 6 << u"请输入正确的邮箱"_s;

    QTest::newRow("account empty") << AuthField::account << u""_s << 6 << u"请输入账号"_s;
    QTest::newRow("account only spaces") << AuthField::account << u"   "_s << 6 << u"请输入账号"_s;
    QTest::newRow("account: any text") << AuthField::account << u"li.lei"_s << 6 << QString();

    // The upper limit and the treatment of spaces are the same in both modes. The mode goes into
    // the row name so that the names stay distinct.
    for (const auto &[mode, field] :
         {std::pair{"sign-in", AuthField::signInPassword}, std::pair{"registration", AuthField::registerPassword}}) {
        QTest::addRow("%s: password empty", mode) << field << u""_s << 6 << u"请输入密码"_s;
        QTest::addRow("%s: 20 characters", mode) << field << twenty << 6 << QString();
        QTest::addRow("%s: 21 characters", mode) << field << twenty + u"x"_s << 6 << tooLong;
        // The limit counts UTF-16 units and not visible characters: 10 emoji are 20 units and
        // pass, and one more letter makes 21 and fails although only 11 characters show.
        QTest::addRow("%s: 20 UTF-16 units in 10 characters", mode) << field << surrogatePairs(10) << 6 << QString();
        QTest::addRow("%s: 21 UTF-16 units in 11 characters", mode)
            << field << surrogatePairs(10) + u"x"_s << 6 << tooLong;
        // Spaces count: the password is never trimmed.
        QTest::addRow("%s: spaces around 19 characters make 21", mode)
            << field << u" "_s + twenty.left(19) + u" "_s << 6 << tooLong;
        // Blank text is an error in the nickname, phone and account fields, but here six spaces
        // are a password of length 6, which also meets the registration's minimum.
        QTest::addRow("%s: a password of spaces", mode) << field << u"      "_s << 6 << QString();
    }
    QTest::newRow("sign-in: no shortest length") << AuthField::signInPassword << u"12345"_s << 6 << QString();
    QTest::newRow("registration: below the site's minimum")
        << AuthField::registerPassword << u"12345"_s << 6 << u"密码长度至少6位"_s;
    QTest::newRow("registration: the minimum") << AuthField::registerPassword << u"123456"_s << 6 << QString();
    // The message carries the site's own number: 7 characters against a minimum of 8 must name 8,
    // not a fixed 6.
    QTest::newRow("registration: another site minimum")
        << AuthField::registerPassword << u"1234567"_s << 8 << u"密码长度至少8位"_s;
    QTest::newRow("registration: spaces count toward the minimum")
        << AuthField::registerPassword << u"  1234"_s << 6 << QString();
}

void TestAuthFormRules::fieldRules()
{
    QFETCH(AuthField, field);
    QFETCH(QString, text);
    QFETCH(int, minLength);
    QFETCH(QString, error);

    // A null and an empty QString compare equal, so either one counts as no error.
    QCOMPARE(authFieldError(field, text, minLength), error);
}

void TestAuthFormRules::webSiteAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QUrl>("url");

    QTest::newRow("https") << u"https://brevant.example.com"_s << QUrl(u"https://brevant.example.com"_s);
    QTest::newRow("http with port and path")
        << u"http://127.0.0.1:8080/download"_s << QUrl(u"http://127.0.0.1:8080/download"_s);
    // QUrl keeps the scheme in lower case, so an address typed in capitals must be accepted and
    // equal the usual form.
    QTest::newRow("scheme in capitals") << u"HTTPS://brevant.example.com/"_s << QUrl(u"https://brevant.example.com/"_s);
    QTest::newRow("spaces around") << u" https://brevant.example.com "_s << QUrl(u"https://brevant.example.com"_s);
    QTest::newRow("empty") << u""_s << QUrl();
    // A missing scheme is not filled in; the address is refused.
    QTest::newRow("no scheme") << u"brevant.example.com"_s << QUrl();
    QTest::newRow("a local file") << u"file:///usr/bin/xterm"_s << QUrl();
    QTest::newRow("script") << u"javascript:alert(1)"_s << QUrl();
    QTest::newRow("another scheme") << u"ftp://brevant.example.com"_s << QUrl();
    // The scheme alone is not enough: https without a host is refused too.
    QTest::newRow("no host") << u"https://"_s << QUrl();
}

void TestAuthFormRules::webSiteAddresses()
{
    QFETCH(QString, address);
    QFETCH(QUrl, url);

    QCOMPARE(AuthPageController::webSiteUrlFrom(address), url);
}

BREVANT_TEST_APPLESS_MAIN(TestAuthFormRules)

#include "tst_auth_form_rules.moc"

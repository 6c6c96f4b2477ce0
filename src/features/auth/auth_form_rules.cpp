/*
 * Checks one form field per function and returns the message of the first rule that fails, with
 * emptiness tested before format or length. The functions hold no state, so a form can run them
 * again on every change.
 */
#include "features/auth/auth_form_rules.h"

#include "core/utils/string_extension.h"

using namespace Qt::StringLiterals;

QString AuthFormRules::nicknameError(const QString &nickname)
{
    if (nickname.trimmed().isEmpty()) return u"请输入昵称"_s;
    return {};
}

QString AuthFormRules::phoneError(const QString &phone)
{
    const QString trimmed = phone.trimmed();
    if (trimmed.isEmpty()) return u"请输入手机号"_s;
    if (!StringExtension::isValidPhone(trimmed)) return u"请输入正确的手机号"_s;
    return {};
}

QString AuthFormRules::emailError(const QString &email)
{
    const QString trimmed = email.trimmed();
    if (trimmed.isEmpty()) return u"请输入邮箱"_s;
    if (!StringExtension::isValidEmail(trimmed)) return u"请输入正确的邮箱"_s;
    return {};
}

QString AuthFormRules::accountError(const QString &account)
{
    if (account.trimmed().isEmpty()) return u"请输入账号"_s;
    return {};
}

QString AuthFormRules::passwordError(const QString &password, bool registering, int minLength)
{
    if (password.isEmpty()) return u"请输入密码"_s;
    // Checked at sign-in too: 20 units pass, 21 fail.
    if (password.size() > kPasswordMaxLength) return u"密码长度不能超过%1位"_s.arg(kPasswordMaxLength);
    // A minLength of 8 refuses 7 units and accepts 8; 0 refuses nothing.
    if (registering && password.size() < minLength) return u"密码长度至少%1位"_s.arg(minLength);
    return {};
}

/*
 * Checks the inputs of both password forms without keeping any state. The reset functions answer
 * one message for a whole step, while the change functions answer one message per input.
 */
#include "features/auth/password_form_rules.h"

#include "core/utils/string_extension.h"

using namespace Qt::StringLiterals;

namespace {
const auto kPasswordsDifferText = u"两次输入的密码不一致"_s;
}

QString PasswordFormRules::resetEmailError(const QString &email)
{
    const QString trimmed = email.trimmed();
    if (trimmed.isEmpty()) return u"请输入邮箱"_s;
    if (!StringExtension::isValidEmail(trimmed)) return u"请输入有效的邮箱地址"_s;
    return {};
}

// The order follows the form from top to bottom, and the confirmation is compared only once the
// password itself passes. With minLength 8, a password of 7 or 21 code units gets the message with
// the range 8-20, while 8 and 20 both pass.
QString PasswordFormRules::resetError(const QString &code, const QString &newPassword, const QString &confirmation,
                                      int minLength)
{
    if (code.trimmed().isEmpty()) return u"请输入验证码"_s;
    if (newPassword.isEmpty()) return u"请输入新密码"_s;
    if (newPassword.size() < minLength || newPassword.size() > kResetMaxLength)
        return u"密码长度应为%1-%2位"_s.arg(minLength).arg(kResetMaxLength);
    if (confirmation.isEmpty()) return u"请再次输入新密码"_s;
    if (confirmation != newPassword) return kPasswordsDifferText;
    return {};
}

QString PasswordFormRules::oldPasswordError(const QString &oldPassword)
{
    if (oldPassword.isEmpty()) return u"请输入旧密码"_s;
    return {};
}

QString PasswordFormRules::newPasswordError(const QString &newPassword)
{
    if (newPassword.isEmpty()) return u"请输入新密码"_s;
    if (newPassword.size() < kChangeMinLength) return u"新密码长度至少为%1位"_s.arg(kChangeMinLength);
    return {};
}

// Compared exactly, including case and spaces.
QString PasswordFormRules::confirmationError(const QString &confirmation, const QString &newPassword)
{
    if (confirmation.isEmpty()) return u"请确认新密码"_s;
    if (confirmation != newPassword) return kPasswordsDifferText;
    return {};
}

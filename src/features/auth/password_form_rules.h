#pragma once

#include <QString>

// The rules of the password reset and change forms. Each answers the message
// the user sees, or an empty text when the input passes. E-mail addresses and
// codes are trimmed before they are checked, passwords never: a space is a
// character of the password. Lengths count UTF-16 code units.
class PasswordFormRules
{
public:
    // The longest new password the reset form accepts; its shortest is the site's setting.
    static constexpr int kResetMaxLength = 20;
    // The shortest new password the change form accepts, whatever the site says; it has no longest.
    static constexpr int kChangeMinLength = 6;

    // The reset form's first step: the address the code goes to.
    static QString resetEmailError(const QString &email);
    // The reset form's second step, checked in a fixed order; the first failure's message.
    static QString resetError(const QString &code, const QString &newPassword, const QString &confirmation,
                              int minLength);

    // The change form's inputs, each with its own message.
    static QString oldPasswordError(const QString &oldPassword);
    static QString newPasswordError(const QString &newPassword);
    static QString confirmationError(const QString &confirmation, const QString &newPassword);
};

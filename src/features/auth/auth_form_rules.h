#pragma once

#include <QString>

// The sign-in and registration form's field rules. Each answers the message
// shown under its field, or an empty text when the input passes. Texts are
// trimmed before they are checked, passwords never: a space is a character
// of the password. Lengths count UTF-16 code units.
class AuthFormRules
{
public:
    // The longest password either form accepts.
    static constexpr int kPasswordMaxLength = 20;

    static QString nicknameError(const QString &nickname);
    static QString phoneError(const QString &phone);
    static QString emailError(const QString &email);
    // The sign-in account: a phone number or an e-mail address, not checked further.
    static QString accountError(const QString &account);
    // The shortest length `minLength` (the site's setting) applies to a new password only, when `registering`.
    static QString passwordError(const QString &password, bool registering, int minLength);
};

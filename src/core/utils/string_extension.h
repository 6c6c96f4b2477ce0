#pragma once

#include <QStringView>

// Whole-text checks on user input (sign-in, registration, profile forms).
namespace StringExtension {
// One at-sign, no white space (Unicode white space included), a point after the at-sign.
bool isValidEmail(QStringView text);
// An 11-digit mainland China mobile number: "1", a digit 3 to 9, nine more ASCII digits.
bool isValidPhone(QStringView text);
} // namespace StringExtension

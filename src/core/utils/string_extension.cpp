#include "core/utils/string_extension.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

// anchoredPattern wraps the rule in \A(?:...)\z: a plain "$" would also accept
// a trailing "\n".

bool StringExtension::isValidEmail(QStringView text)
{
    // Unicode properties make \s also catch ideographic and no-break spaces.
    static const QRegularExpression kEmail(QRegularExpression::anchoredPattern(u"[^\\s@]+@[^\\s@]+\\.[^\\s@]+"_s),
                                           QRegularExpression::UseUnicodePropertiesOption);
    return kEmail.match(text).hasMatch();
}

bool StringExtension::isValidPhone(QStringView text)
{
    // ASCII digits only: full-width and other Unicode digits are not accepted.
    static const QRegularExpression kPhone(QRegularExpression::anchoredPattern(u"1[3-9][0-9]{9}"_s));
    return kPhone.match(text).hasMatch();
}

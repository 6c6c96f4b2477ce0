#include "core/services/clipboard_image_text.h"

#include "core/utils/text_error.h"

using namespace Qt::StringLiterals;

bool isBase64ImageText(QStringView text)
{
    return text.startsWith(u"data:image") || text.startsWith(u"/9j/") || text.startsWith(u"iVBOR");
}

QByteArray decodeBase64ImageText(QStringView text)
{
    QStringView payload = text;
    // The media type and its parameters may hold commas of their own; the data follows the last one.
    if (text.startsWith(u"data:image")) payload = text.sliced(text.lastIndexOf(u',') + 1);
    // Characters outside Latin-1 become '?', which no Base64 text holds.
    const auto decoded = QByteArray::fromBase64Encoding(
        payload.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // Qt drops a lone last digit, which no Base64 encoder writes.
    QStringView digits = payload;
    while (digits.endsWith(u'='))
        digits.chop(1);
    if (!decoded || digits.size() % 4 == 1) throw TextError(u"not a valid Base64 text"_s);
    if (decoded.decoded.isEmpty()) throw TextError(u"the Base64 text holds no bytes"_s);
    return decoded.decoded;
}

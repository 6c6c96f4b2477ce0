// Clipboard text read as a Base64 picture. Whatever the text, the reader
// either refuses it or gives bytes that the part it decodes (all of it, or
// a data URI's part after its last ",") is the Base64 form of: only standard
// alphabet characters, each byte where the Base64 text puts it.
#include "core/services/clipboard_image_text.h"
#include "core/utils/text_error.h"
#include "fuzz_support.h"

namespace {
bool isStandardBase64Character(QChar ch)
{
    const char16_t c = ch.unicode();
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'/';
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(Fuzz::bytes(data, size));
    const bool recognised = isBase64ImageText(text);
    Fuzz::require(recognised == (text.startsWith(QLatin1String("data:image")) ||
                                 text.startsWith(QLatin1String("/9j/")) || text.startsWith(QLatin1String("iVBOR"))),
                  "a text was recognised by something other than its start");

    QByteArray bytes;
    try {
        bytes = decodeBase64ImageText(text);
    } catch (const TextError &) {
        return 0;
    }
    Fuzz::require(!bytes.isEmpty(), "an empty picture was answered");

    QString payload = text;
    if (text.startsWith(QLatin1String("data:image"))) payload = text.sliced(text.lastIndexOf(QLatin1Char(',')) + 1);
    QString digits = payload;
    while (digits.endsWith(QLatin1Char('=')))
        digits.chop(1);
    Fuzz::require(payload.size() - digits.size() <= 2, "more than two padding characters were accepted");
    for (const QChar ch : digits)
        Fuzz::require(isStandardBase64Character(ch), "a character outside the standard alphabet was accepted");
    Fuzz::require(bytes.size() == digits.size() * 3 / 4, "the bytes are not as many as the Base64 text holds");
    // The last digit may carry unused bits that a fresh encoding clears.
    const QString encoded = QString::fromLatin1(bytes.toBase64(QByteArray::OmitTrailingEquals));
    Fuzz::require(encoded.size() == digits.size() && encoded.chopped(1) == digits.chopped(1),
                  "the bytes are not what the Base64 text encodes");
    return 0;
}

#pragma once

#include <QByteArray>
#include <QStringView>

// Pictures that other programs put on the clipboard as Base64 text.

// True when `text` starts with "data:image" (a data URI), "/9j/" (the Base64
// form of a JPEG's first bytes) or "iVBOR" (that of a PNG's), as it is, untrimmed.
bool isBase64ImageText(QStringView text);

// The bytes of a Base64 image text; of a data URI, of the part after its last
// ",". Standard Base64 only (padding may be left out); throws TextError on
// any other character, wrong padding, a lone last digit, or when nothing is left. The bytes are
// not checked to be an image.
QByteArray decodeBase64ImageText(QStringView text);

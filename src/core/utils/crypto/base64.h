#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace Base64 {
// Standard padded Base64.
QByteArray encode(QByteArrayView bytes);

// Decodes standard Base64 (RFC 4648 alphabet, "=" padding optional) and
// refuses anything else: other characters, white space, padding in the
// middle, or a length no encoding produces.
//
// Qt's own codec walks byte by byte and dominated the cost of sealing and
// opening an envelope; these work a whole group of four characters at a time.
std::optional<QByteArray> decode(QByteArrayView text);
} // namespace Base64

/*
 * Converts between bytes and Base64 text, three bytes to four characters at a time, with a short
 * tail handled after the loop. The decoding table is built at compile time from the encoding
 * alphabet, so the two directions cannot drift apart. Both functions size their output exactly
 * beforehand and write through a raw pointer.
 */
#include "core/utils/crypto/base64.h"

#include <array>
#include <cstdint>

namespace {
// Sextets use bits 0 to 5, so bit 7 can mark a bad character and survives being ORed with valid
// values.
constexpr std::uint8_t kInvalid = 0x80;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::uint8_t, 256> makeTable()
{
    std::array<std::uint8_t, 256> table{};
    table.fill(kInvalid);
    for (std::uint8_t i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}

constexpr auto kTable = makeTable();

std::uint8_t sextet(char c)
{
    return kTable[static_cast<unsigned char>(c)];
}
} // namespace

QByteArray Base64::encode(QByteArrayView bytes)
{
    const qsizetype whole = bytes.size() - bytes.size() % 3;
    QByteArray out(((bytes.size() + 2) / 3) * 4, Qt::Uninitialized);
    char *dst = out.data();
    const auto *src = reinterpret_cast<const unsigned char *>(bytes.data());

    for (qsizetype i = 0; i < whole; i += 3) {
        const std::uint32_t bits = (std::uint32_t(src[i]) << 16) | (std::uint32_t(src[i + 1]) << 8) | src[i + 2];
        *dst++ = kAlphabet[(bits >> 18) & 63];
        *dst++ = kAlphabet[(bits >> 12) & 63];
        *dst++ = kAlphabet[(bits >> 6) & 63];
        *dst++ = kAlphabet[bits & 63];
    }
    // One left-over byte gives two characters and "==", two give three characters and "=".
    if (const qsizetype tail = bytes.size() - whole) {
        std::uint32_t bits = std::uint32_t(src[whole]) << 16;
        if (tail == 2) bits |= std::uint32_t(src[whole + 1]) << 8;
        *dst++ = kAlphabet[(bits >> 18) & 63];
        *dst++ = kAlphabet[(bits >> 12) & 63];
        *dst++ = tail == 2 ? kAlphabet[(bits >> 6) & 63] : '=';
        *dst++ = '=';
    }
    return out;
}

std::optional<QByteArray> Base64::decode(QByteArrayView text)
{
    qsizetype length = text.size();
    // Strips at most two closing "="; one left anywhere else meets kInvalid in the table and is
    // refused.
    if (length % 4 == 0 && length > 0 && text[length - 1] == '=') length -= text[length - 2] == '=' ? 2 : 1;
    const qsizetype tail = length % 4;
    if (tail == 1) return std::nullopt;

    const qsizetype whole = length - tail;
    // A tail of 2 characters carries 1 byte, a tail of 3 carries 2: "QUI=" is cut to 3 characters
    // and yields 2 bytes.
    QByteArray out((whole / 4) * 3 + (tail ? tail - 1 : 0), Qt::Uninitialized);
    auto *dst = reinterpret_cast<unsigned char *>(out.data());
    const char *src = text.data();

    // Collects the marks of all characters, so the loop needs no branch; the output is dropped at
    // the end if one was bad.
    std::uint8_t invalid = 0;
    for (qsizetype i = 0; i < whole; i += 4) {
        const std::uint8_t a = sextet(src[i]), b = sextet(src[i + 1]), c = sextet(src[i + 2]), d = sextet(src[i + 3]);
        invalid |= a | b | c | d;
        const std::uint32_t bits = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6) | d;
        *dst++ = static_cast<unsigned char>(bits >> 16);
        *dst++ = static_cast<unsigned char>(bits >> 8);
        *dst++ = static_cast<unsigned char>(bits);
    }
    if (tail) {
        const std::uint8_t a = sextet(src[whole]), b = sextet(src[whole + 1]);
        const std::uint8_t c = tail == 3 ? sextet(src[whole + 2]) : 0;
        invalid |= a | b | c;
        const std::uint32_t bits = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6);
        *dst++ = static_cast<unsigned char>(bits >> 16);
        if (tail == 3) *dst++ = static_cast<unsigned char>(bits >> 8);
    }
    if (invalid & kInvalid) return std::nullopt;
    return out;
}

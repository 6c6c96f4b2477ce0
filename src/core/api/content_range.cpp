#include "core/api/content_range.h"

#include <limits>

namespace {
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The number made of the digits at `position`; advances past them. Absent
// when there is no digit or the number overflows.
std::optional<qint64> readNumber(QByteArrayView text, qsizetype &position)
{
    const qsizetype start = position;
    qint64 value = 0;
    bool overflow = false;
    while (position < text.size() && isDigit(text[position])) {
        const int digit = text[position] - '0';
        // Tested before multiplying, because signed overflow is undefined. After
        // 922337203685477580 a digit 7 still fits, an 8 does not; the remaining digits are then
        // passed over without being added.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10) overflow = true;
        if (!overflow) value = value * 10 + digit;
        ++position;
    }
    if (position == start || overflow) return std::nullopt;
    return value;
}

std::optional<qint64> completeLengthOf(QByteArrayView value)
{
    for (qsizetype slash = value.indexOf('/'); slash >= 0; slash = value.indexOf('/', slash + 1)) {
        qsizetype position = slash + 1;
        // A number that overflows here ends the search; later slashes are not tried.
        if (position < value.size() && isDigit(value[position])) return readNumber(value, position);
    }
    return std::nullopt;
}

// "bytes" SP first "-" last, with optional blanks around the unit as some servers send.
std::pair<std::optional<qint64>, std::optional<qint64>> rangeOf(QByteArrayView value)
{
    const QByteArrayView trimmed = value.trimmed();
    constexpr QByteArrayView kUnit = "bytes";
    if (trimmed.size() <= kUnit.size() || trimmed.first(kUnit.size()).compare(kUnit, Qt::CaseInsensitive) != 0)
        return {};
    qsizetype position = kUnit.size();
    if (trimmed[position] != ' ') return {};
    while (position < trimmed.size() && trimmed[position] == ' ')
        ++position;
    const auto first = readNumber(trimmed, position);
    if (!first || position >= trimmed.size() || trimmed[position] != '-') return {};
    ++position;
    const auto last = readNumber(trimmed, position);
    // The slash is required, so "bytes 100-199" alone gives no pair, while "bytes 5-5/10" is a
    // valid single byte.
    if (!last || *last < *first || position >= trimmed.size() || trimmed[position] != '/') return {};
    return {first, last};
}
} // namespace

ContentRange ContentRange::parse(QByteArrayView value)
{
    ContentRange range;
    const auto [first, last] = rangeOf(value);
    range.firstByte = first;
    range.lastByte = last;
    range.completeLength = completeLengthOf(value);
    return range;
}

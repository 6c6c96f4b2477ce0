// Where a server-sent file path lands in the cache, and the Content-Range
// header a server answers a resumed download with: outside input both.
#include "core/api/content_range.h"
#include "core/utils/cache_path.h"
#include "fuzz_support.h"

#include <QDir>
#include <QStringList>

namespace {
// The slash is missing from the set because callers pass single pieces already split on it.
// Control characters below U+0020 count as forbidden; a space passes.
bool hasForbiddenCharacter(const QString &piece)
{
    for (const QChar c : piece)
        if (c.unicode() < 0x20 || QStringView(u"<>:\"\\|?*").contains(c)) return true;
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = Fuzz::bytes(data, size);

    const ContentRange range = ContentRange::parse(bytes);
    Fuzz::require(range.firstByte.has_value() == range.lastByte.has_value(), "a range with one end");
    // Testing the first end alone is enough to read both, since the check above has established
    // that they come together. Equal ends pass: 0 to 0 is a range of one byte.
    if (range.firstByte)
        Fuzz::require(*range.firstByte >= 0 && *range.firstByte <= *range.lastByte, "a range that runs backwards");
    if (range.completeLength) Fuzz::require(*range.completeLength >= 0, "a negative length");

    const QString url = QString::fromUtf8(bytes);
    const QString root = QStringLiteral("/cache");
    for (const auto type : CacheFileType::values()) {
        const QString relative = CachePath::relativePath(type, url);
        Fuzz::require(!relative.isEmpty(), "an empty cache path");
        Fuzz::require(!relative.startsWith(u'/'), "an absolute cache path");
        // The split keeps empty parts, so "a//b" yields an empty middle piece and "a/" an empty
        // last one, and both fail below.
        for (const QString &piece : relative.split(u'/')) {
            Fuzz::require(!piece.isEmpty() && piece != QLatin1String(".") && piece != QLatin1String(".."),
                          "an empty or dot piece");
            Fuzz::require(!hasForbiddenCharacter(piece), "a forbidden character in a cache path");
        }
        const QString folder = root + u'/' + CacheFileType(type).directory();
        // cleanPath resolves dot pieces as text, so the folder need not exist. The closing slash
        // in the prefix matters: without it "/cache/ab/x" would pass as inside "/cache/a".
        Fuzz::require(QDir::cleanPath(folder + u'/' + relative).startsWith(folder + u'/'),
                      "a cache path outside its category folder");
    }
    return 0;
}

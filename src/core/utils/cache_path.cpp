/*
 * Derives a file's relative cache path from its server URL. The text after the marker is split
 * into folder and name, each piece is cleaned on its own, and the pieces are joined again with
 * "/".
 */
#include "core/utils/cache_path.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {
constexpr QStringView kFilePathMarker = u"im/v1/file/";

bool isForbiddenInName(QChar c)
{
    switch (c.unicode()) {
    case u'<':
    case u'>':
    case u':':
    case u'"':
    case u'\\':
    case u'|':
    case u'?':
    case u'*':
        return true;
    default:
        // Control characters: Windows forbids them too, and a NUL would cut
        // the path short where it meets the C library.
        return c.unicode() < 0x20;
    }
}

QString safePiece(QStringView piece)
{
    QString safe = piece.toString();
    for (QChar &c : safe)
        if (isForbiddenInName(c)) c = u'_';
    return safe;
}

bool isEmptyOrDots(QStringView piece)
{
    return piece.isEmpty() || piece == u"." || piece == u"..";
}
} // namespace

QString CachePath::keyOf(QStringView url)
{
    const qsizetype marker = url.lastIndexOf(kFilePathMarker);
    return (marker < 0 ? url : url.mid(marker + kFilePathMarker.size())).toString();
}

// For a type whose directory is "image", "im/v1/file/image/2024/a:b.png" gives "2024/a_b.png".
// Without the marker the whole text is used: "x:/y/a.png" gives "x_/y/a.png".
QString CachePath::relativePath(CacheFileType type, QStringView url)
{
    QString rel = keyOf(url);
    if (rel.startsWith(u'/')) rel.remove(0, 1);

    const qsizetype lastSlash = rel.lastIndexOf(u'/');
    const QStringView folder = lastSlash < 0 ? QStringView() : QStringView(rel).first(lastSlash);
    QString name = safePiece(lastSlash < 0 ? QStringView(rel) : QStringView(rel).mid(lastSlash + 1));
    // A URL that ends in "/" has an empty name; the placeholder keeps the result from naming a
    // folder.
    if (isEmptyOrDots(name)) name = u"_"_s;

    QStringList segments;
    for (const QStringView piece : folder.split(u'/')) {
        QString safe = safePiece(piece);
        if (!isEmptyOrDots(safe)) segments.append(std::move(safe));
    }
    // Server paths often begin with the kind's own folder ("image/2024/…"),
    // which the category folder already says.
    if (!segments.isEmpty()) {
        const QString first = segments.constFirst().toLower();
        // Only one leading folder is dropped, compared without regard to case: "Image/image/a.png"
        // keeps the second "image".
        if (first == type.directory().toLower() || first == type.messageType().toLower()) segments.removeFirst();
    }
    if (segments.isEmpty()) return name;
    return segments.join(u'/') + u'/' + name;
}

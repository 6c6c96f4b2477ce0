/*
 * Cleans or refuses names and links taken from server replies and user input, with free functions
 * that keep no state; a refusal comes back as an empty optional, a message or a ModelParseError.
 */
#include "features/cloud_drive/cloud_drive_names.h"

#include "core/models/model_parse_error.h"

#include <QJsonObject>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace CloudDriveNames {

namespace {
// Other_Control spans U+0000 to U+001F and U+007F to U+009F, so tabs and line breaks count too.
bool holdsControlCharacter(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}
} // namespace

std::optional<QString> saveFileName(const QString &name)
{
    if (holdsControlCharacter(name)) return std::nullopt;
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    // Without a separator `cut` is -1 and the whole name stays; "a/b\c.txt" gives "c.txt", while
    // "docs/" leaves an empty base, refused below.
    const QString base = name.mid(cut + 1);
    if (base.isEmpty() || base == "."_L1 || base == ".."_L1) return std::nullopt;
    return base;
}

QString nameError(const QString &text, const QString &emptyMessage)
{
    const QString name = text.trimmed();
    if (name.isEmpty()) return emptyMessage;
    // A name the server would take as a path, or that no file system shows.
    if (holdsControlCharacter(name) || name.contains(u'/') || name.contains(u'\\') || name == "."_L1 || name == ".."_L1)
        return u"名称无效"_s;
    return {};
}

std::optional<QString> shareLink(const QJsonValue &data)
{
    if (data.isUndefined() || data.isNull()) return std::nullopt;
    if (!data.isObject()) throw ModelParseError(u"the share reply's data is not a map"_s);
    const QJsonObject object = data.toObject();
    QJsonValue value = object.value("shareUrl"_L1);
    // An empty "shareUrl" does not fall back to "url": it ends as no link.
    if (value.isUndefined() || value.isNull()) value = object.value("url"_L1);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    if (!value.isString()) throw ModelParseError(u"the share link is not text"_s);
    if (value.toString().isEmpty()) return std::nullopt;
    return value.toString();
}

} // namespace CloudDriveNames

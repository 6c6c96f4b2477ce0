#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// What the drive takes from texts a server or a user gives: the name a
// download is saved under, whether a name may be given to an entry, and the
// link a share request answered.
namespace CloudDriveNames {
// The last part of `name` ("/" and "\" both separate); none when that is
// empty, "." or "..", or when the name holds a control character.
std::optional<QString> saveFileName(const QString &name);
// What a name dialog says of `text`: `emptyMessage` when it trims to
// nothing, "名称无效" for a name holding "/", "\" or a control character or
// equal to "." or "..", else "" (the trimmed name may go).
QString nameError(const QString &text, const QString &emptyMessage);
// The link of a share reply's data: its "shareUrl", else its "url"; none when
// the data is absent or null, or holds neither (or an empty text). Throws
// ModelParseError for data that is not a map and for a link that is not text.
std::optional<QString> shareLink(const QJsonValue &data);
} // namespace CloudDriveNames

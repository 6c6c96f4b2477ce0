// Texts the drive takes from the server and from users: the name a download
// is saved under (an entry's name), a name given in the rename and
// new-folder dialogs, and the link of a share reply. Whatever the bytes, a
// saved name is one plain part of the text, never a way out of the save
// folder; an accepted dialog name holds no separator; a share link is the
// reply's own text.
#include "core/models/model_parse_error.h"
#include "features/cloud_drive/cloud_drive_names.h"
#include "fuzz_support.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {
bool fuzzNameHasControl(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = Fuzz::bytes(data, size);
    const QString text = QString::fromUtf8(bytes);

    if (const auto saved = CloudDriveNames::saveFileName(text)) {
        Fuzz::require(!saved->isEmpty(), "an empty saved name");
        Fuzz::require(!saved->contains(QLatin1Char('/')) && !saved->contains(QLatin1Char('\\')),
                      "a saved name holds a separator");
        Fuzz::require(*saved != QLatin1String(".") && *saved != QLatin1String(".."), "a saved name leaves the folder");
        Fuzz::require(!fuzzNameHasControl(*saved), "a saved name holds a control character");
        Fuzz::require(text.endsWith(*saved), "a saved name is not the text's last part");
    } else {
        const QString last =
            text.mid(std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\'))) + 1);
        Fuzz::require(fuzzNameHasControl(text) || last.isEmpty() || last == QLatin1String(".") ||
                          last == QLatin1String(".."),
                      "a usable name was refused");
    }

    const QString error = CloudDriveNames::nameError(text, QStringLiteral("empty"));
    if (error.isEmpty()) {
        const QString name = text.trimmed();
        Fuzz::require(!name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
                          !fuzzNameHasControl(name) && name != QLatin1String(".") && name != QLatin1String(".."),
                      "the dialogs took a name they refuse");
    }

    // The same bytes as the data of a share reply.
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonValue reply = document.isObject()  ? QJsonValue(document.object())
                             : document.isArray() ? QJsonValue(document.array())
                                                  : QJsonValue(QJsonValue::Undefined);
    try {
        if (const auto link = CloudDriveNames::shareLink(reply)) {
            const QJsonObject object = reply.toObject();
            Fuzz::require(!link->isEmpty(), "an empty link");
            Fuzz::require(*link == object.value(QLatin1String("shareUrl")).toString() ||
                              *link == object.value(QLatin1String("url")).toString(),
                          "a link the reply does not hold");
        }
    } catch (const ModelParseError &) {
        Fuzz::require(reply.isArray() || reply.isObject(), "a refusal of absent data");
    }
    return 0;
}

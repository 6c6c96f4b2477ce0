// A scanned QR text. Whatever the text, the reader agrees with splitting it
// at every ":": ours exactly when it starts with "brevant:", each id the part
// at its place and free of ":", a kind only with an id, and never a part
// that the text does not hold.
#include "core/utils/qr_code_result_extension.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(Fuzz::bytes(data, size));
    const QRCodeResultExtension code(text);
    const bool ours = text.startsWith(QLatin1String("brevant:"));
    Fuzz::require(code.isBrevantQRCode() == ours, "the prefix was read wrongly");
    if (!ours) {
        Fuzz::require(!code.codeType() && !code.objectId() && !code.sharedUserId() && !code.typeName(),
                      "a foreign text gave a part");
        return 0;
    }

    const QStringList parts = text.split(QLatin1Char(':'));
    const auto partAt = [&parts](qsizetype index) -> std::optional<QString> {
        if (index >= parts.size()) return std::nullopt;
        return parts.at(index);
    };
    Fuzz::require(code.typeName() == partAt(1), "the kind's name is not the second part");
    Fuzz::require(code.objectId() == partAt(2), "the id is not the third part");
    Fuzz::require(code.sharedUserId() == partAt(3), "the sharing user is not the fourth part");

    std::optional<QRCodeType> expected;
    if (parts.size() >= 3 && parts.at(1) == QLatin1String("user")) expected = QRCodeType::user;
    if (parts.size() >= 3 && parts.at(1) == QLatin1String("group")) expected = QRCodeType::group;
    Fuzz::require(code.codeType() == expected, "the kind was read wrongly");
    Fuzz::require(!code.codeType() || code.objectId(), "a kind without an id");
    for (const auto &part : {code.objectId(), code.sharedUserId()})
        Fuzz::require(!part || !part->contains(QLatin1Char(':')), "an id holds a colon");
    return 0;
}

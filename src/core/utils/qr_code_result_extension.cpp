/*
 * Splits a scanned text once, in the constructor, into at most four parts that the lookups then
 * read by position; a foreign text leaves the list empty, so they answer none.
 */
#include "core/utils/qr_code_result_extension.h"

using namespace Qt::StringLiterals;

namespace {
// Only the parts up to the sharing user's id are read; the rest are never split out.
constexpr qsizetype kQrCodePartsRead = 4;
} // namespace

QRCodeResultExtension::QRCodeResultExtension(const QString &text)
    : m_isBrevant(text.startsWith("brevant:"_L1))
{
    if (!m_isBrevant) return;
    qsizetype start = 0;
    while (m_parts.size() < kQrCodePartsRead) {
        const qsizetype colon = text.indexOf(u':', start);
        // "brevant:user:" gives "brevant", "user" and an empty third part.
        m_parts.append(text.sliced(start, (colon < 0 ? text.size() : colon) - start));
        if (colon < 0) break;
        start = colon + 1;
    }
}

std::optional<QRCodeType> QRCodeResultExtension::codeType() const
{
    // A kind comes only with a third part, so handleQRCode can dereference objectId() once it has
    // one.
    if (m_parts.size() < 3) return std::nullopt;
    if (m_parts.at(1) == "user"_L1) return QRCodeType::user;
    if (m_parts.at(1) == "group"_L1) return QRCodeType::group;
    return std::nullopt;
}

std::optional<QString> QRCodeResultExtension::part(qsizetype index) const
{
    if (index >= m_parts.size()) return std::nullopt;
    return m_parts.at(index);
}

/*
 * Turns a transfer's status into its text and back, with one table serving both directions: the
 * enum value is the index, so the table and the enum must keep the same order.
 */
#include "features/cloud_drive/transfer_status.h"

using namespace Qt::StringLiterals;

namespace {
// In the enum's order.
constexpr std::array<const char16_t *, 5> kTransferStatusNames{
    u"pending", u"inProgress", u"completed", u"failed", u"cancelled",
};
} // namespace

QString TransferStatus::name() const
{
    return QString::fromUtf16(kTransferStatusNames.at(static_cast<std::size_t>(m_value)));
}

TransferStatus TransferStatus::fromName(QStringView name)
{
    // The server has written the running state both ways.
    if (name.compare(u"in_progress", Qt::CaseInsensitive) == 0) return inProgress;
    // The table holds only "inProgress" for the running state, which is why the underscore
    // spelling is matched before this loop.
    for (const Value value : values())
        if (name.compare(QStringView(kTransferStatusNames.at(static_cast<std::size_t>(value))), Qt::CaseInsensitive) ==
            0)
            return value;
    return pending;
}

/*
 * Maps a transfer's direction to text and back, ignoring letter case and taking unknown text for a
 * download.
 */
#include "features/cloud_drive/transfer_type.h"

using namespace Qt::StringLiterals;

QString TransferType::name() const
{
    return m_value == upload ? u"upload"_s : u"download"_s;
}

TransferType TransferType::fromName(QStringView name)
{
    return name.compare(u"upload", Qt::CaseInsensitive) == 0 ? upload : download;
}

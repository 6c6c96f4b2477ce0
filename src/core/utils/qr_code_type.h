#pragma once

#include <QString>

// The kinds of object the application's own QR codes name.
enum class QRCodeType { user, group };

// "QRCodeType." followed by the kind's name, as log lines show it.
inline QString qrCodeTypeText(QRCodeType type)
{
    return type == QRCodeType::user ? QStringLiteral("QRCodeType.user") : QStringLiteral("QRCodeType.group");
}

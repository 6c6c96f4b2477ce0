#pragma once

#include <QByteArray>
#include <QString>

// MD5 digests as 32 lower-case hexadecimal digits. Both block: run them off
// the event loop for anything large.
namespace Md5Digest {
QString ofBytes(const QByteArray &bytes);
// Reads the file piece by piece, so memory does not grow with its size.
// Throws TextError when it cannot be read.
QString ofFile(const QString &path);
} // namespace Md5Digest

/*
 * Computes MD5 as hexadecimal text, for a byte array in one call or for a file through one reused
 * buffer; a file that fails to open or read ends in a TextError.
 */
#include "core/utils/md5_digest.h"

#include "core/utils/text_error.h"

#include <QCryptographicHash>
#include <QFile>

using namespace Qt::StringLiterals;

namespace {
// Large enough that the read calls cost nothing next to the hashing.
constexpr qint64 kMd5ReadPieceBytes = 256 * 1024;
} // namespace

QString Md5Digest::ofBytes(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString Md5Digest::ofFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw TextError(u"cannot open %1: %2"_s.arg(path, file.errorString()));
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray piece(kMd5ReadPieceBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(piece.data(), piece.size());
        if (read < 0) throw TextError(u"cannot read %1: %2"_s.arg(path, file.errorString()));
        if (read == 0) break;
        // Only the bytes just read count: a short last piece leaves older data in the buffer's
        // tail.
        hash.addData(QByteArrayView(piece.constData(), read));
    }
    return QString::fromLatin1(hash.result().toHex());
}

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

class QIODevice;

// One part of a multipart/form-data body as the fake server received it.
struct FakeMultipartPart
{
    QList<std::pair<QByteArray, QByteArray>> headers;
    QString name;        // of its Content-Disposition
    bool isFile = false; // the disposition names a filename
    QString fileName;
    QString contentType;
    qint64 offset = 0; // where its content starts in the body
    qint64 size = 0;
    QString md5; // of its content, lower-case hexadecimal
    // Its content, when it is no longer than kValueBytes; else empty.
    QByteArray value;

    static constexpr qint64 kValueBytes = 64 * 1024;
};

namespace FakeMultipart {
// The boundary of a "multipart/form-data; boundary=..." content type; empty when it has none.
QByteArray boundaryOf(const QString &contentType);
// Reads the body piece by piece as it comes from `body`, so that a large file
// part never sits in memory. Nothing (and `error` set) for a malformed body.
std::optional<QList<FakeMultipartPart>> read(QIODevice &body, const QByteArray &boundary, QString *error);
} // namespace FakeMultipart

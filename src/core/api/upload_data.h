#pragma once

#include <QByteArray>
#include <QString>

#include <variant>

struct MFile;

// What an upload sends: bytes the caller already holds (sent from memory as
// they are), or a local file (hashed and sent straight from disk, never read
// whole). A default-made value is neither and cannot be uploaded.
class UploadData
{
public:
    UploadData() = default;

    static UploadData fromBytes(QByteArray bytes);
    static UploadData fromFile(QString path);
    // A picked, dropped or pasted file: its bytes when the producer read them
    // already, else its path; neither when it has no path either.
    static UploadData fromMFile(const MFile &file);

    // Null unless this is that kind.
    const QByteArray *bytes() const { return std::get_if<QByteArray>(&m_value); }
    const QString *filePath() const { return std::get_if<QString>(&m_value); }

private:
    std::variant<std::monostate, QByteArray, QString> m_value;
};

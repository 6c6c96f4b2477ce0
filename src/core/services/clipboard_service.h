#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

// Finds a picture in the desktop's clipboard for a paste, and writes pasted
// picture bytes to a file the upload can send. Nothing here throws: every
// problem is logged and gives none.
class ClipboardService
{
public:
    static ClipboardService &instance();

    // The clipboard's picture: its image data (as PNG) when it holds one;
    // otherwise what its text holds, a Base64 picture ("data:image…", "/9j/…",
    // "iVBOR…") or the path or file:// URI of an existing .jpg, .jpeg, .png,
    // .gif, .webp or .bmp file, whose bytes are read. None for anything else.
    QCoro::Task<std::optional<QByteArray>> getImageFromClipboard();

    // Writes `bytes` to a new file "pasted_image_<epoch ms>.png" in the
    // process's private temporary folder, flushed to disk, and gives its path.
    // An existing file is never replaced: the name then takes a number
    // ("pasted_image_<ms>_1.png").
    QCoro::Task<std::optional<QString>> saveImageBytesToTempFile(QByteArray bytes);
};

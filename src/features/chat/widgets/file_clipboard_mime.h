#pragma once

#include <QString>

#include <memory>

class QMimeData;

// A local file on the desktop's clipboard, as file managers paste it: its URL
// as "text/uri-list", the GNOME entry "x-special/gnome-copied-files" ("copy",
// a line break and the URL) and the path as plain text.
class FileClipboardMime
{
public:
    static std::unique_ptr<QMimeData> build(const QString &localPath);
    // Puts the file on the system clipboard; false when the clipboard does not
    // hold it afterwards (no clipboard, or another owner took it back).
    static bool putOnClipboard(const QString &localPath);
};

#pragma once

#include <QString>

// Whether a file (not a folder) exists at `path`; a synchronous check of the
// file system.
bool checkFileExists(const QString &path);

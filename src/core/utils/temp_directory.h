#pragma once

#include <QString>

// The process's own temporary folder: made on first use under the system's
// temporary folder with a random name, readable by this user only (0700), and
// removed with everything in it when the process ends. Every temporary file
// the client writes (recordings, thumbnails, pasted images) goes here, never
// at a guessable name in the shared temporary folder.
namespace TempDirectory {
// The folder's path, without a trailing slash. Throws TextError when the folder
// cannot be made; the next call tries again.
QString path();
} // namespace TempDirectory

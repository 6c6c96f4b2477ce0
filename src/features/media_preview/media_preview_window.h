#pragma once

#include <QCoroTask>
#include <QStringList>

#include <functional>

struct MediaPreviewWindowArguments;

// A media-preview child window is this program started with
//     --window-arguments <text>   (or --window-arguments=<text>)
// where <text> is the JSON form of MediaPreviewWindowArguments. Whoever
// starts a child window passes the option; the main window is started without it.
inline constexpr char kWindowArgumentsOption[] = "--window-arguments";

// Shows the media-preview window for `arguments`.
using MediaPreviewWindowLauncher = std::function<void(const MediaPreviewWindowArguments &arguments)>;

// Decides at start-up whether this process is a media-preview child window.
// `arguments` as QCoreApplication::arguments() gives them, the program first.
// When they carry media-preview arguments, shows the window through `launch`
// (by default showMediaPreviewPlaceholder) and answers true: the normal
// start-up must then stop, and the event loop keeps the window. Otherwise
// answers false; an option without its text is logged as a warning and also
// gives false. Never throws.
QCoro::Task<bool> runMediaPreviewWindowIfNeeded(QStringList arguments, MediaPreviewWindowLauncher launch = {});

// The media-preview window until the gallery moves in: a top-level window
// with the page background and a centred title. The window lives until the
// application quits.
void showMediaPreviewPlaceholder(const MediaPreviewWindowArguments &arguments);

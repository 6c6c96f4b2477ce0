#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class LocalWindowChannel;
class MediaPreviewWindowApp;
class MediaPreviewWindowNotifiers;
class QQmlApplicationEngine;
class QQuickWindow;
struct MediaPreviewWindowArguments;

// A media-preview child window is this program started with
//     --window-arguments <text>   (or --window-arguments=<text>)
// where <text> is the JSON form of MediaPreviewWindowArguments. Whoever
// starts a child window passes the option; the main window is started without it.
inline constexpr char kWindowArgumentsOption[] = "--window-arguments";
// The method channel between the child window and its host.
inline constexpr char kMediaPreviewWindowChannel[] = "brevant/media_preview_window";

// Starts the media-preview window for `arguments`.
using MediaPreviewWindowLauncher = std::function<QCoro::Task<>(const MediaPreviewWindowArguments &arguments)>;

// Decides at start-up whether this process is a media-preview child window.
// `arguments` as QCoreApplication::arguments() gives them, the program first.
// When they carry media-preview arguments, starts the window through `launch`
// (by default MediaPreviewWindow::start) and answers true once it runs: the
// normal start-up must then stop, and the event loop keeps the window.
// Otherwise answers false; an option without its text is logged as a warning
// and also gives false. Never throws.
QCoro::Task<bool> runMediaPreviewWindowIfNeeded(QStringList arguments, MediaPreviewWindowLauncher launch = {});

// The running child window: its channel for other processes, what they told
// it, its root and its window. Lives until the application quits; the
// process never ends by itself because of it.
class MediaPreviewWindow : public QObject
{
    Q_OBJECT

public:
    // The start of a child window: the media engine, the REST client's
    // settings, the window layer with prevent-close, the channel with its
    // "close" and "showMediaPreview" handlers, the theme, then the window,
    // shown and focused once it is ready.
    static QCoro::Task<> start(MediaPreviewWindowArguments arguments);
    // The window started in this process; none before.
    static MediaPreviewWindow *current();

    LocalWindowChannel &channel() const { return *m_channel; }
    MediaPreviewWindowNotifiers &notifiers() const { return *m_notifiers; }
    MediaPreviewWindowApp &app() const { return *m_app; }
    QQuickWindow *window() const;

private:
    explicit MediaPreviewWindow(QObject *parent);
    QCoro::Task<> run(MediaPreviewWindowArguments arguments);

    LocalWindowChannel *m_channel = nullptr;
    MediaPreviewWindowNotifiers *m_notifiers = nullptr;
    MediaPreviewWindowApp *m_app = nullptr;
    QQmlApplicationEngine *m_engine = nullptr;
    static inline QPointer<MediaPreviewWindow> s_current;
};

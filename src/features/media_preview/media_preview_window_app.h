#pragma once

#include "features/media_preview/media_preview_window_arguments.h"
#include "shared/constants/theme_data.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

class StorageService;
class WindowManager;

// What the child window is told from outside, kept until its root reads it:
// the arguments to show (first those it was started with) and a counter that
// rises by one with every "close" from the host.
class MediaPreviewWindowNotifiers : public QObject
{
    Q_OBJECT

public:
    explicit MediaPreviewWindowNotifiers(MediaPreviewWindowArguments arguments, QObject *parent = nullptr);

    const MediaPreviewWindowArguments &request() const { return m_request; }
    void setRequest(MediaPreviewWindowArguments arguments);
    int closeCount() const { return m_closeCount; }
    void raiseClose();

signals:
    void requestChanged();
    void closeCountChanged();

private:
    MediaPreviewWindowArguments m_request;
    int m_closeCount = 0;
};

// The theme of the child window, from the preferences the main window writes.
struct MediaPreviewWindowTheme
{
    QColor primaryColor;
    bool isDark = false;
    qreal fontSize = 0;
    ThemeData data;

    // The stored colour and font-size indices, clamped into their tables (a
    // colour index past the end takes the last colour), and the dark flag;
    // the layout is always landscape. Whether to follow the desktop is not read.
    static MediaPreviewWindowTheme load(const StorageService &storage);
};

// The root of the child window: the gallery for the arguments last asked
// for, rebuilt from scratch for every accepted request, or nothing once
// closed. A close, by the gallery, the host or the window's close button,
// hides the window (the host's close leaves the window to the host) and takes
// the gallery down; the next request brings both back.
class MediaPreviewWindowApp : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the media preview window")

    // The gallery page's properties for the arguments shown.
    Q_PROPERTY(QVariantMap galleryProperties READ galleryProperties NOTIFY requestSerialChanged)
    // Rises with every accepted request: the gallery is rebuilt on each.
    Q_PROPERTY(int requestSerial READ requestSerial NOTIFY requestSerialChanged)
    Q_PROPERTY(bool closed READ closed NOTIFY closedChanged)
    Q_PROPERTY(ThemeData theme READ theme CONSTANT)

public:
    MediaPreviewWindowApp(MediaPreviewWindowNotifiers &notifiers, WindowManager &windowManager,
                          MediaPreviewWindowTheme theme, QObject *parent = nullptr);

    const MediaPreviewWindowArguments &arguments() const { return m_arguments; }
    QVariantMap galleryProperties() const;
    int requestSerial() const { return m_requestSerial; }
    bool closed() const { return m_closed; }
    ThemeData theme() const { return m_theme.data; }

    // The gallery asked to be closed.
    Q_INVOKABLE void galleryClosed();

signals:
    void requestSerialChanged();
    void closedChanged();

private:
    void handleRequest();
    void handleClose();
    void onWindowClose();

    MediaPreviewWindowNotifiers &m_notifiers;
    WindowManager &m_windowManager;
    MediaPreviewWindowTheme m_theme;
    MediaPreviewWindowArguments m_arguments;
    int m_requestSerial = 0;
    bool m_closed = false;
};

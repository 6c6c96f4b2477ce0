#pragma once

#include <QAnyStringView>
#include <QString>

#include <memory>

class QByteArray;
class QQmlApplicationEngine;
class QQmlEngine;
class QQmlNetworkAccessManagerFactory;
class QQuickWindow;
class QUrl;
class QWindow;

// A window built from inline QML in an engine of its own that imports the
// client's module. Tests read named objects off the window's properties.
class QmlScene
{
public:
    QmlScene();
    ~QmlScene();

    // The network access of the engines that later loads make; the scene
    // does not own it. None: Qt's own.
    void setNetworkAccessManagerFactory(QQmlNetworkAccessManagerFactory *factory) { m_networkFactory = factory; }

    // Builds the window and waits until it is exposed; false with errorString() set otherwise.
    bool load(QAnyStringView qml);
    // Destroys the window first, then the engine.
    void reset();
    // Destroys the window and keeps the engine.
    void closeWindow() { m_window.reset(); }

    QQmlEngine *engine() const { return m_engine.get(); }
    QQuickWindow *window() const { return m_window.get(); }
    QString errorString() const { return m_error; }

    // Loads `qml`, whose root is a window, into `engine` as the client loads
    // its root view: the engine then takes the window's incubation controller,
    // and what QML makes asynchronously (the rows a list makes ahead of its
    // view) is built a slice at a time between frames, as in the client. An
    // engine with a component made by hand has none, and builds each of those
    // whole in the frame that asks for it. Null when nothing loaded (the
    // engine logs why) or the engine got no controller. The engine owns the
    // window; a caller may still delete it first.
    static QQuickWindow *loadAsRootView(QQmlApplicationEngine &engine, const QByteArray &qml, const QUrl &url);
    // Types `text` into the focused item of `window`, key by key.
    static void typeText(QWindow *window, const QString &text);
    // Replaces the text of the focused field as a user does: select all, delete, type.
    static void replaceText(QWindow *window, const QString &text);
    // Asks `window` for a frame and waits until it is on screen; false after
    // `timeoutMs`. The render thread swaps frames: the swap is heard through
    // a queued connection, as a spy connected directly there would race with
    // its own end.
    static bool waitForFrame(QQuickWindow *window, int timeoutMs = 5000);
    // The frames the window draws over the next `periodMs`, its events served meanwhile.
    static int framesDrawnWithin(QQuickWindow *window, int periodMs);

private:
    QQmlNetworkAccessManagerFactory *m_networkFactory = nullptr;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QString m_error;
};

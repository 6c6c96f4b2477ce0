#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class AppProviders;
class AuthProvider;
class CallStateProvider;
class QQuickWindow;
class TapUnfocusFilter;
class ThemeProvider;
struct AppProviderFactories;

Q_MOC_INCLUDE(<QQuickWindow>)
Q_MOC_INCLUDE("core/providers/theme_provider.h")
Q_MOC_INCLUDE("features/auth/auth_provider.h")
Q_MOC_INCLUDE("features/webrtc/call_state_provider.h")

// The root view's state: it owns the app-wide providers of its view tree
// (each made on its first lookup, all gone with the root view at the end of
// the process), keeps the theme's landscape flag in step with the window's
// shape, lets a tap on empty space end text input, and follows whether a
// system picture-in-picture window shows a video.
class AppRoot : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // Looked up by the first frame: the theme comes into being with it and starts its init.
    Q_PROPERTY(ThemeProvider *theme READ theme CONSTANT)
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)

public:
    explicit AppRoot(QObject *parent = nullptr);
    ~AppRoot() override;

    // How the root view makes its providers; tests hand in their own before it loads.
    using FactoriesSource = std::function<AppProviderFactories()>;
    static void setFactoriesSource(FactoriesSource source);
    // The process's providers over the process's services.
    static AppProviderFactories processFactories();

    AppProviders &providers() const { return *m_providers; }

    ThemeProvider *theme();
    // Looked up by the application frame's layers as they are built.
    Q_INVOKABLE AuthProvider *auth();
    Q_INVOKABLE CallStateProvider *callState();

    // Landscape only when strictly wider than high.
    Q_INVOKABLE void updateLandscape(qreal width, qreal height);

    QQuickWindow *window() const;
    void setWindow(QQuickWindow *window);

    // Whether the last system picture-in-picture event said its window shows a video.
    bool systemPipActive() const { return m_systemPipActive; }

    void classBegin() override;
    void componentComplete() override {}

signals:
    void windowChanged();

private:
    std::unique_ptr<AppProviders> m_providers;
    QPointer<QQuickWindow> m_window;
    std::unique_ptr<TapUnfocusFilter> m_tapUnfocus;
    bool m_systemPipActive = false;
};

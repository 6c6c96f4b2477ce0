#pragma once

#include "fake_platform_brightness.h"
#include "theme_gate.h"

#include <QQmlApplicationEngine>
#include <QStringList>

#include <memory>

class AppRoot;
class AuthProvider;
class AuthSessionFixture;
class ClientConfigService;
class NavigatorState;
class QQuickItem;
class QQuickWindow;
class ThemeProvider;
struct AppProviderFactories;

// The root view as the process loads it (Main.qml), over the session state
// of an AuthSessionFixture: the theme over the session's preferences and a
// ThemeGate, the session state over the fixture's services, every other
// provider as the process makes it. Each lookup is written down in
// `created`, in order. The sign-in page works with the fixture's services
// and a client configuration of its own over the fixture's REST client.
class RootViewFixture
{
public:
    // The gate lets the first `themePassing` window-colour steps through.
    explicit RootViewFixture(AuthSessionFixture &session, int themePassing = 0);
    // Lets the session's login check end first: it runs on the fixture's REST stack.
    ~RootViewFixture();

    // Loads the root view and waits until its window is exposed.
    bool load();
    // Loads it signed out, lets the theme through and waits until the splash
    // page has handed over to the sign-in page and the navigator is idle.
    bool loadToSignInPage();
    // Waits until the root navigator's transitions have ended.
    bool waitUntilIdle() const;

    QQuickWindow *window() const { return m_window; }
    AppRoot *appRoot() const;
    // The session state, once something looked it up.
    AuthProvider *auth() const;
    QQuickItem *named(const QString &objectName) const;
    NavigatorState *rootNavigator() const;
    // The root navigator's route names, bottom to top.
    QStringList routeNames() const;
    // Lets `count` more frames of the window pass.
    bool waitFrames(int count);

    // When set before load(), the session state the root view gets, made by
    // the test (its login check may have ended already); the test keeps it.
    AuthProvider *presetAuth = nullptr;

    ThemeGate gate;
    FakePlatformBrightness brightness;
    std::unique_ptr<ClientConfigService> clientConfig;
    ThemeProvider *theme = nullptr;
    QStringList created;

private:
    AuthSessionFixture &m_session;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};

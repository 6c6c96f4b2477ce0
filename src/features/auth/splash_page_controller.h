#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class AuthProvider;
class QQmlComponent;

// The splash page's navigation. Placed inside the page, it waits for the
// session's start-up login check and then replaces the root navigator's
// whole stack: with "/home" once the user's own theme is in force, or with
// "/login", carrying the check's error text when there is one. It looks at
// the session state after the page's first frame and after each frame that
// follows a change of it, and navigates once.
class SplashPageController : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasNavigated READ hasNavigated NOTIFY hasNavigatedChanged)

public:
    explicit SplashPageController(QQuickItem *parent = nullptr);
    ~SplashPageController() override;

    bool hasNavigated() const { return m_navigated; }
    // The sign-in page's QML has been compiled ahead, while the check ran.
    bool isSignInPagePrepared() const;

signals:
    void hasNavigatedChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void attach(QQuickWindow *window);
    void scheduleCheck();
    void onFrameSwapped();
    void checkAuthState();
    void prepareSignInPage();
    void markNavigated();
    QCoro::Task<> navigateHome();
    void navigateToLogin();

    QPointer<AuthProvider> m_auth;
    QPointer<QQuickWindow> m_window;
    // The sign-in page's compiled type, held as long as the splash page.
    QPointer<QQmlComponent> m_signInPage;
    bool m_navigated = false;
    bool m_checkDue = false;
};

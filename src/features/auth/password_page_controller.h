#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class AuthProvider;
class QQmlComponent;

// What the password reset and change pages share. Placed inside its page, a
// controller finds the session state above the page when it is created; it
// reports through snack bars, and ends a successful change with the page's
// success dialog, whose confirmation signs the user out (the sign-out ends
// on the sign-in page with every other route removed).
class PasswordPageController : public QQuickItem
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_MOC_INCLUDE(<QQmlComponent>)
    // The page's SuccessDialog; its confirmation calls signOut().
    Q_PROPERTY(QQmlComponent *successDialog READ successDialog WRITE setSuccessDialog NOTIFY successDialogChanged)

public:
    explicit PasswordPageController(QQuickItem *parent = nullptr);
    ~PasswordPageController() override;

    QQmlComponent *successDialog() const { return m_successDialog; }
    void setSuccessDialog(QQmlComponent *dialog);

    // The success dialog was confirmed: the full sign-out, with the page as its context.
    Q_INVOKABLE void signOut();

signals:
    void successDialogChanged();

protected:
    void componentComplete() override;
    // Called once the session state above the page is known.
    virtual void attachAuth(AuthProvider *auth);

    // None when no session state is above the page, or it went with the view tree.
    AuthProvider *auth() const;
    // Still in a window: the page was not closed meanwhile.
    bool isMounted() const { return window() != nullptr; }
    // Sets `field` and tells whether it changed.
    static bool assign(QString &field, const QString &value);
    void showError(const QString &message);
    void showSuccess(const QString &message);
    // Not dismissed by a tap outside: its button or Enter confirm it, Escape only closes it.
    void showSuccessDialog(const QString &title, const QString &message);
    // The session state's error text of the last failure, else `fallback`.
    QString failureText(const QString &fallback) const;

private:
    QCoro::Task<> runSignOut();

    QPointer<AuthProvider> m_auth;
    QPointer<QQmlComponent> m_successDialog;
};

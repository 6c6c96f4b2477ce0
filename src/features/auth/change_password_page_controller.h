#pragma once

#include "features/auth/password_page_controller.h"

// The password change page's form: the old password, the new one and its
// confirmation. From the first change on, every change validates the whole
// form and the messages show at the inputs. A submit goes ahead only with a
// valid form and a new password that differs from the old one; a change ends
// with the success dialog, a refusal with an error snack bar.
class ChangePasswordPageController : public PasswordPageController
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString oldPassword READ oldPassword WRITE setOldPassword NOTIFY inputsChanged)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY inputsChanged)
    Q_PROPERTY(QString confirmation READ confirmation WRITE setConfirmation NOTIFY inputsChanged)
    // The messages at the inputs; empty while an input passes.
    Q_PROPERTY(QString oldPasswordError READ oldPasswordError NOTIFY errorsChanged)
    Q_PROPERTY(QString newPasswordError READ newPasswordError NOTIFY errorsChanged)
    Q_PROPERTY(QString confirmationError READ confirmationError NOTIFY errorsChanged)
    // The session state runs an operation: the button is busy.
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

public:
    explicit ChangePasswordPageController(QQuickItem *parent = nullptr);
    ~ChangePasswordPageController() override;

    const QString &oldPassword() const { return m_oldPassword; }
    const QString &newPassword() const { return m_newPassword; }
    const QString &confirmation() const { return m_confirmation; }
    void setOldPassword(const QString &password);
    void setNewPassword(const QString &password);
    void setConfirmation(const QString &confirmation);

    const QString &oldPasswordError() const { return m_oldPasswordError; }
    const QString &newPasswordError() const { return m_newPasswordError; }
    const QString &confirmationError() const { return m_confirmationError; }
    bool isLoading() const;

    // The button and Enter in the confirmation. Ignored while the session state is busy.
    Q_INVOKABLE void submit();

signals:
    void inputsChanged();
    void errorsChanged();
    void isLoadingChanged();

protected:
    void attachAuth(AuthProvider *auth) override;

private:
    void setInput(QString &input, const QString &value);
    // Shows the messages of all three inputs; true when all pass.
    bool validate();
    QCoro::Task<> submitForm();

    QString m_oldPassword;
    QString m_newPassword;
    QString m_confirmation;
    QString m_oldPasswordError;
    QString m_newPasswordError;
    QString m_confirmationError;
};

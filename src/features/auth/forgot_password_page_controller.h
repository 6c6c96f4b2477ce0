#pragma once

#include "features/auth/password_page_controller.h"

#include <functional>

class ClientConfigService;

// The password reset page's two steps. The first asks the server to mail a
// verification code to the account's e-mail address; once it has, the page
// moves to the second, where the code and the new password (twice) reset the
// password. The inputs live here, so going back to the first step to ask for
// another code keeps what was typed. Every failure is told in an error snack
// bar when a button is pressed; a reset ends with the success dialog.
class ForgotPasswordPageController : public PasswordPageController
{
    Q_OBJECT
    QML_ELEMENT
    // 0: send the code; 1: reset the password.
    Q_PROPERTY(int step READ step NOTIFY stepChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY inputsChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY inputsChanged)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY inputsChanged)
    Q_PROPERTY(QString confirmation READ confirmation WRITE setConfirmation NOTIFY inputsChanged)

public:
    // Where the page reads the site's shortest password; tests hand in their own.
    using ClientConfigSource = std::function<ClientConfigService *()>;
    static void setClientConfigSource(ClientConfigSource source);

    explicit ForgotPasswordPageController(QQuickItem *parent = nullptr);
    ~ForgotPasswordPageController() override;

    int step() const { return m_step; }
    const QString &email() const { return m_email; }
    const QString &code() const { return m_code; }
    const QString &newPassword() const { return m_newPassword; }
    const QString &confirmation() const { return m_confirmation; }
    void setEmail(const QString &email);
    void setCode(const QString &code);
    void setNewPassword(const QString &password);
    void setConfirmation(const QString &confirmation);

    // The main button: sends the code in the first step, resets in the second.
    Q_INVOKABLE void submit();
    // "取消": closes the page in the first step, goes back to it from the second.
    Q_INVOKABLE void cancel();

signals:
    void stepChanged();
    void inputsChanged();

private:
    void setInput(QString &input, const QString &value);
    void setStep(int step);
    QCoro::Task<> sendEmail();
    QCoro::Task<> resetPassword();

    int m_step = 0;
    QString m_email;
    QString m_code;
    QString m_newPassword;
    QString m_confirmation;
};

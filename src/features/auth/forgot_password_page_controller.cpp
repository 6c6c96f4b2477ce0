/*
 * Runs the password reset form in two steps held in m_step. submit() picks the coroutine for the
 * current step: sendEmail() checks the address and moves on to step 1 when the mail was sent,
 * resetPassword() checks the code and both passwords and ends with the success dialog. Both check
 * their input first, await the session state, and then make sure the page still exists before
 * touching it. The shortest password comes from a client config service whose source can be
 * replaced for all controllers.
 */
#include "features/auth/forgot_password_page_controller.h"

#include "core/navigation/custom_navigator.h"
#include "core/services/client_config_service.h"
#include "core/utils/logger.h"
#include "features/auth/auth_provider.h"
#include "features/auth/password_form_rules.h"

#include <utility>

using namespace Qt::StringLiterals;

namespace {
const auto kForgotPasswordTag = u"ForgotPasswordPage"_s;

// A function-local static is built on first use, so the source can be set at any time, even during
// static initialization.
ForgotPasswordPageController::ClientConfigSource &forgotPasswordClientConfigSource()
{
    static ForgotPasswordPageController::ClientConfigSource source;
    return source;
}

ClientConfigService &forgotPasswordClientConfig()
{
    const auto &source = forgotPasswordClientConfigSource();
    // The source is called anew at each use and its result is dereferenced, so it must not return
    // null. An empty source selects the process-wide instance.
    return source ? *source() : ClientConfigService::instance();
}
} // namespace

void ForgotPasswordPageController::setClientConfigSource(ClientConfigSource source)
{
    forgotPasswordClientConfigSource() = std::move(source);
}

ForgotPasswordPageController::ForgotPasswordPageController(QQuickItem *parent)
    : PasswordPageController(parent)
{
}

ForgotPasswordPageController::~ForgotPasswordPageController() = default;

void ForgotPasswordPageController::setEmail(const QString &email)
{
    setInput(m_email, email);
}

void ForgotPasswordPageController::setCode(const QString &code)
{
    setInput(m_code, code);
}

void ForgotPasswordPageController::setNewPassword(const QString &password)
{
    setInput(m_newPassword, password);
}

void ForgotPasswordPageController::setConfirmation(const QString &confirmation)
{
    setInput(m_confirmation, confirmation);
}

void ForgotPasswordPageController::submit()
{
    if (!auth()) {
        Logger::warning(u"ForgotPasswordPage: no session state above the page"_s, kForgotPasswordTag);
        return;
    }
    // The step is read once, at the press; the coroutine chosen here runs to its end even if
    // cancel() changes the step meanwhile.
    QCoro::connect(m_step == 0 ? sendEmail() : resetPassword(), this, [] {});
}

void ForgotPasswordPageController::cancel()
{
    if (m_step == 0)
        CustomNavigator::of().pop();
    else
        setStep(0);
}

void ForgotPasswordPageController::setInput(QString &input, const QString &value)
{
    if (assign(input, value)) emit inputsChanged();
}

void ForgotPasswordPageController::setStep(int step)
{
    // Sending another code from step 1 requires going back to step 0 first, so a successful send
    // normally does emit here.
    if (m_step == step) return;
    m_step = step;
    emit stepChanged();
}

QCoro::Task<> ForgotPasswordPageController::sendEmail()
{
    const QString problem = PasswordFormRules::resetEmailError(m_email);
    if (!problem.isEmpty()) {
        showError(problem);
        co_return;
    }
    const QPointer self(this);
    // Sent trimmed, just as resetEmailError() checked it.
    const bool sent = co_await auth()->sendResetEmail(m_email.trimmed());
    // Closed meanwhile: nothing left to show.
    if (!self || !isMounted()) co_return;
    if (sent) {
        setStep(1);
        showSuccess(u"重置邮件已发送，请查收"_s);
        co_return;
    }
    // The empty fallback means that a failure without an error text from the session state shows
    // no snack bar.
    const QString message = failureText({});
    if (!message.isEmpty()) showError(message);
}

QCoro::Task<> ForgotPasswordPageController::resetPassword()
{
    // The site's shortest password as it stands now; the e-mail address was checked in the first step.
    const int minLength = forgotPasswordClientConfig().config().passwordMinLen;
    const QString problem = PasswordFormRules::resetError(m_code, m_newPassword, m_confirmation, minLength);
    if (!problem.isEmpty()) {
        showError(problem);
        co_return;
    }
    const QPointer self(this);
    // Code and address go out trimmed, the password exactly as typed, since spaces count in it.
    const bool reset = co_await auth()->resetPassword(m_code.trimmed(), m_email.trimmed(), m_newPassword);
    if (!self || !isMounted()) co_return;
    if (reset)
        showSuccessDialog(u"密码重置成功"_s, u"您的密码已成功重置，请重新登录"_s);
    else
        showError(failureText(u"密码重置失败"_s));
}

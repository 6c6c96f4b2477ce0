/*
 * Runs the password change form. Each setter goes through setInput(), where a changed text
 * triggers validate() over all three inputs, and validate() refreshes the message properties.
 * submit() needs the session state that attachAuth() stored and starts submitForm(), a coroutine
 * that validates again, compares the two passwords and awaits the session state's answer before it
 * shows anything.
 */
#include "features/auth/change_password_page_controller.h"

#include "core/utils/logger.h"
#include "features/auth/auth_provider.h"
#include "features/auth/password_form_rules.h"

using namespace Qt::StringLiterals;

namespace {
const auto kChangePasswordTag = u"ChangePasswordPage"_s;
}

ChangePasswordPageController::ChangePasswordPageController(QQuickItem *parent)
    : PasswordPageController(parent)
{
}

ChangePasswordPageController::~ChangePasswordPageController() = default;

void ChangePasswordPageController::setOldPassword(const QString &password)
{
    setInput(m_oldPassword, password);
}

void ChangePasswordPageController::setNewPassword(const QString &password)
{
    setInput(m_newPassword, password);
}

void ChangePasswordPageController::setConfirmation(const QString &confirmation)
{
    setInput(m_confirmation, confirmation);
}

bool ChangePasswordPageController::isLoading() const
{
    // False while no session state is attached.
    return auth() && auth()->isLoading();
}

void ChangePasswordPageController::submit()
{
    if (!auth()) {
        Logger::warning(u"ChangePasswordPage: no session state above the page"_s, kChangePasswordTag);
        return;
    }
    // Enter in the confirmation would otherwise go past the busy button and send the change twice.
    if (isLoading()) return;
    QCoro::connect(submitForm(), this, [] {});
}

void ChangePasswordPageController::attachAuth(AuthProvider *auth)
{
    // The base class stores the pointer that auth() returns, so this call has to come before the
    // signal below makes bindings read isLoading().
    PasswordPageController::attachAuth(auth);
    // Relays every change of the session state, so isLoadingChanged may fire with the value
    // unchanged.
    connect(auth, &AuthProvider::changed, this, &ChangePasswordPageController::isLoadingChanged);
    // The session state may already be busy when it is attached, and bindings read before now got
    // false.
    emit isLoadingChanged();
}

void ChangePasswordPageController::setInput(QString &input, const QString &value)
{
    if (!assign(input, value)) return;
    emit inputsChanged();
    // Every change validates the whole form, so the messages show on all inputs once typing starts.
    validate();
}

bool ChangePasswordPageController::validate()
{
    const QString oldError = PasswordFormRules::oldPasswordError(m_oldPassword);
    const QString newError = PasswordFormRules::newPasswordError(m_newPassword);
    const QString confirmationError = PasswordFormRules::confirmationError(m_confirmation, m_newPassword);
    bool changed = assign(m_oldPasswordError, oldError);
    // With |= every assign() runs; a short-circuiting || would leave later messages stale after
    // the first one changed.
    changed |= assign(m_newPasswordError, newError);
    changed |= assign(m_confirmationError, confirmationError);
    if (changed) emit errorsChanged();
    return oldError.isEmpty() && newError.isEmpty() && confirmationError.isEmpty();
}

QCoro::Task<> ChangePasswordPageController::submitForm()
{
    // A form submitted untouched has not been validated by any setter yet, so this is where its
    // messages first appear.
    if (!validate()) co_return;
    if (m_newPassword == m_oldPassword) {
        showError(u"新密码不能与旧密码相同"_s);
        co_return;
    }
    // The controller can be destroyed during the await. The guard then turns null and must be
    // tested before isMounted(), which reads the object.
    const QPointer self(this);
    const bool changed = co_await auth()->updatePassword(m_newPassword, m_oldPassword);
    // Closed meanwhile (a forced sign-out replaces the whole stack): nothing left to show.
    if (!self || !isMounted()) co_return;
    if (changed)
        showSuccessDialog(u"密码修改成功"_s, u"您的密码已成功修改，请重新登录"_s);
    else
        showError(failureText(u"密码修改失败"_s));
}

/*
 * Gives the password pages their link to the session state and their ways of reporting.
 * componentComplete() looks the session state up and passes it to the virtual attachAuth(), which
 * subclasses extend to connect their own signals. Until then auth() is null, so entry points such
 * as signOut() test it before they start a coroutine.
 */
#include "features/auth/password_page_controller.h"

#include "core/providers/app_providers.h"
#include "core/utils/logger.h"
#include "features/auth/auth_provider.h"
#include "shared/constants/theme_extensions.h"
#include "shared/utils/dialog_utils.h"

#include <QQmlComponent>

using namespace Qt::StringLiterals;

namespace {
const auto kPasswordPageTag = u"PasswordPage"_s;
}

PasswordPageController::PasswordPageController(QQuickItem *parent)
    : QQuickItem(parent)
{
}

PasswordPageController::~PasswordPageController() = default;

void PasswordPageController::setSuccessDialog(QQmlComponent *dialog)
{
    if (m_successDialog == dialog) return;
    m_successDialog = dialog;
    emit successDialogChanged();
}

void PasswordPageController::signOut()
{
    if (!m_auth) {
        Logger::warning(u"PasswordPage: no session state above the page, cannot sign out"_s, kPasswordPageTag);
        return;
    }
    QCoro::connect(runSignOut(), this, [] {});
}

void PasswordPageController::componentComplete()
{
    // The lookup waits for completion because the constructor runs before the item has its place
    // in the page's tree.
    QQuickItem::componentComplete();
    AppProviders *providers = AppProviders::of(this);
    AuthProvider *found = providers ? providers->auth() : nullptr;
    if (!found) {
        Logger::warning(u"PasswordPage: no session state above the page"_s, kPasswordPageTag);
        return;
    }
    attachAuth(found);
}

void PasswordPageController::attachAuth(AuthProvider *auth)
{
    // Held in a QPointer, so it reads as null once the session state is destroyed.
    m_auth = auth;
}

AuthProvider *PasswordPageController::auth() const
{
    return m_auth;
}

// The result lets callers emit a change signal only for a real change, which also keeps two-way
// bindings from looping.
bool PasswordPageController::assign(QString &field, const QString &value)
{
    if (field == value) return false;
    field = value;
    return true;
}

void PasswordPageController::showError(const QString &message)
{
    ThemeExtensions::instance().showErrorSnackBar(this, message);
}

void PasswordPageController::showSuccess(const QString &message)
{
    ThemeExtensions::instance().showSuccessSnackBar(this, message);
}

void PasswordPageController::showSuccessDialog(const QString &title, const QString &message)
{
    // Also null when the component was destroyed after it was set; the success is then only logged
    // as a warning and no dialog opens.
    if (!m_successDialog) {
        Logger::warning(u"PasswordPage: the page has no success dialog"_s, kPasswordPageTag);
        return;
    }
    const QVariantMap properties{{u"title"_s, title}, {u"message"_s, message}, {u"buttonText"_s, u"确定"_s}};
    // What the dialog answers does not matter: its confirmation calls signOut().
    QCoro::connect(DialogUtils::showDialog(this, m_successDialog, false, properties), this, [](const QVariant &) {});
}

QString PasswordPageController::failureText(const QString &fallback) const
{
    // Both a missing and an empty error text give the fallback, which may itself be empty; callers
    // that pass an empty one must test the result.
    if (!m_auth || !m_auth->errorMessage() || m_auth->errorMessage()->isEmpty()) return fallback;
    return *m_auth->errorMessage();
}

// A QCoro task starts running at the call, so the check of m_auth in signOut() still holds when it
// is dereferenced here.
QCoro::Task<> PasswordPageController::runSignOut()
{
    // The sign-out replaces the whole stack, this page included; nothing here runs after it.
    co_await m_auth->logout(this);
}

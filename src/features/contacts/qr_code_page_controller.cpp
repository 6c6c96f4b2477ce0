/*
 * Supplies a QR card from the user the AuthProvider holds, keeping no copy of its own. Each getter
 * reads the current user when asked, and the provider's changed signal is forwarded as
 * userChanged, so QML reads all the properties again together.
 */
#include "features/contacts/qr_code_page_controller.h"

#include "core/providers/app_providers.h"
#include "features/auth/auth_provider.h"

using namespace Qt::StringLiterals;

QString QRCodePageController::userQRText(const QString &userId)
{
    return u"brevant:user:"_s + userId;
}

QRCodePageController::QRCodePageController(QQuickItem *parent)
    : QQuickItem(parent)
{
}

QRCodePageController::~QRCodePageController() = default;

void QRCodePageController::componentComplete()
{
    QQuickItem::componentComplete();
    if (AppProviders *providers = AppProviders::of(this)) m_auth = providers->auth();
    if (m_auth) connect(m_auth, &AuthProvider::changed, this, &QRCodePageController::userChanged);
    // The provider is looked up only here, so bindings evaluated earlier found nobody signed in;
    // the signal makes them read again.
    emit userChanged();
}

bool QRCodePageController::signedIn() const
{
    // Also false once the provider is destroyed, because the QPointer is then null; the getters
    // rely on this test before they dereference the user.
    return m_auth && m_auth->currentUser().has_value();
}

QString QRCodePageController::qrData() const
{
    return signedIn() ? userQRText(m_auth->currentUser()->objectId) : QString();
}

QString QRCodePageController::nickname() const
{
    return signedIn() ? m_auth->currentUser()->nickname : QString();
}

QString QRCodePageController::userId() const
{
    return signedIn() ? m_auth->currentUser()->objectId : QString();
}

QString QRCodePageController::avatar() const
{
    return signedIn() ? m_auth->currentUser()->avatar : QString();
}

#include "features/auth/privacy_consent_controller.h"

#include "core/navigation/navigator_state.h"
#include "core/navigation/root_stack.h"
#include "core/routes/app_routes.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/storage_service.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
const auto kPrivacyConsentTag = u"PrivacyConsentPage"_s;
}

PrivacyConsentController::PrivacyConsentController(QQuickItem *parent)
    : QQuickItem(parent)
    , m_storage(&StorageService::instance())
{
}

void PrivacyConsentController::agree()
{
    if (m_saving) return;
    setSaving(true);
    try {
        m_storage->setBool(QString::fromLatin1(kPrivacyAgreedEntry), true);
    } catch (const StorageError &error) {
        Logger::error(u"Failed to save the privacy consent: "_s + errorText(error), kPrivacyConsentTag);
        setSaving(false);
        emit failed(errorText(error));
        return;
    }
    if (!window()) return;
    NavigatorState *root = rootNavigator();
    if (!root) {
        Logger::warning(u"the root navigator is not mounted, cannot open the splash page"_s, kPrivacyConsentTag);
        setSaving(false);
        return;
    }
    // The flag stays set: the page is on its way out, and a press during its
    // transition must not open a second splash page.
    QCoro::connect(root->pushReplacementNamed(AppRoutes::splash()), this, [](const QVariant &) {});
}

void PrivacyConsentController::disagree()
{
    // Queued, so that the press ends the process from the event loop
    // whatever called it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void PrivacyConsentController::setSaving(bool saving)
{
    if (m_saving == saving) return;
    m_saving = saving;
    emit savingChanged();
}

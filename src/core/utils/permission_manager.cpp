#include "core/utils/permission_manager.h"

#include "core/navigation/custom_navigator.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "platform/linux_permission_service.h"
#include "shared/utils/dialog_utils.h"

#include <QPointer>
#include <QQuickItem>

using namespace Qt::StringLiterals;

namespace {
const auto kPermissionManagerTag = u"PermissionManager"_s;

// The title of both dialogs.
QString permissionDisplayName(Permission permission)
{
    switch (permission) {
    case Permission::camera:
        return u"相机权限"_s;
    case Permission::microphone:
        return u"麦克风权限"_s;
    }
    return {};
}

// A ConfirmDialog in the call overlay layer when asked for and that layer is
// mounted at this moment, over the window otherwise.
QCoro::Task<std::optional<bool>> showPermissionConfirm(QQuickItem *context, const QString &title,
                                                       const QString &content, ConfirmDialogOptions options,
                                                       bool showAboveCallOverlay)
{
    options.aboveCallOverlay = showAboveCallOverlay && CustomNavigator::isCallOverlayMounted();
    return DialogUtils::showConfirm(context, title, content, options);
}

// Says which permission is needed and what for. It has no cancel button and
// ignores taps outside: the user answers with "下一步" (or Enter), or with Escape.
QCoro::Task<std::optional<bool>> showPermissionPurposeDialog(QQuickItem *context, const QString &name,
                                                             const QString &purpose, bool showAboveCallOverlay)
{
    ConfirmDialogOptions options;
    options.cancelText = std::nullopt;
    options.confirmText = u"下一步"_s;
    options.barrierDismissible = false;
    const QString content = u"为正常使用相关功能，需要您授权"_s + name + u"。"_s + purpose + u"。是否允许？"_s;
    return showPermissionConfirm(context, name, content, options, showAboveCallOverlay);
}

QCoro::Task<> openAppSettings(std::shared_ptr<PermissionService> service)
{
    Logger::info(u"尝试打开应用设置页面"_s, kPermissionManagerTag);
    try {
        const bool opened = co_await service->openAppSettings();
        Logger::info(u"打开应用设置页面结果: "_s + (opened ? u"true"_s : u"false"_s), kPermissionManagerTag);
    } catch (...) {
        Logger::error(u"打开应用设置页面失败: "_s + errorText(std::current_exception()), kPermissionManagerTag);
    }
}

// Offers the application's settings page, where a permission the system no
// longer asks for can still be granted.
QCoro::Task<> showPermissionDialog(std::shared_ptr<PermissionService> service, QPointer<QQuickItem> context,
                                   QString name, bool showAboveCallOverlay)
{
    const QString message = u"需要"_s + name + u"才能使用此功能。请在设置中开启"_s + name + u"。"_s;
    ConfirmDialogOptions options;
    options.confirmText = u"去设置"_s;
    const std::optional<bool> answer =
        co_await showPermissionConfirm(context, name, message, options, showAboveCallOverlay);
    // The user chose to go there; the page that asked need not be there any more.
    if (answer == true) co_await openAppSettings(std::move(service));
}

// Shows the settings dialog without waiting for it: the caller learns of a
// change made in the settings on its next request.
void offerAppSettings(const std::shared_ptr<PermissionService> &service, const QPointer<QQuickItem> &context,
                      const QString &name, bool showAboveCallOverlay)
{
    if (!context) return; // the asking page is gone: nothing to show the dialog over
    const QCoro::Task<> shown = showPermissionDialog(service, context, name, showAboveCallOverlay);
}

QCoro::Task<bool> requestWithPurposeDialog(std::shared_ptr<PermissionService> service, QPointer<QQuickItem> context,
                                           Permission permission, QString purpose, bool showAboveCallOverlay)
{
    const QString name = permissionDisplayName(permission);
    const PermissionStatus status = co_await service->status(permission);
    Logger::info(u"当前"_s + name + u"状态: "_s + permissionStatusName(status));
    if (status == PermissionStatus::granted) co_return true;
    if (status == PermissionStatus::permanentlyDenied) {
        offerAppSettings(service, context, name, showAboveCallOverlay);
        co_return false;
    }
    if (!context) co_return false; // the asking page closed meanwhile: nothing to show the dialog over

    const std::optional<bool> allowed =
        co_await showPermissionPurposeDialog(context, name, purpose, showAboveCallOverlay);
    if (allowed != true) {
        Logger::info(u"用户拒绝了"_s + name + u"目的说明"_s, kPermissionManagerTag);
        co_return false;
    }
    if (!context) co_return false; // the asking page closed while the dialog was open

    const PermissionStatus requested = co_await service->request(permission);
    Logger::info(u"请求后"_s + name + u"状态: "_s + permissionStatusName(requested));
    if (requested == PermissionStatus::granted) co_return true;
    offerAppSettings(service, context, name, showAboveCallOverlay);
    co_return false;
}
} // namespace

PermissionManager &PermissionManager::instance()
{
    static PermissionManager manager(std::make_shared<LinuxPermissionService>());
    return manager;
}

PermissionManager::PermissionManager(std::shared_ptr<PermissionService> service)
    : m_service(std::move(service))
{
}

PermissionManager::~PermissionManager() = default;

QCoro::Task<bool> PermissionManager::requestCameraPermission(QQuickItem *context, QString purpose,
                                                             bool showAboveCallOverlay)
{
    return requestWithPurposeDialog(m_service, context, Permission::camera, std::move(purpose), showAboveCallOverlay);
}

QCoro::Task<bool> PermissionManager::requestMicrophonePermission(QQuickItem *context, QString purpose,
                                                                 bool showAboveCallOverlay)
{
    return requestWithPurposeDialog(m_service, context, Permission::microphone, std::move(purpose),
                                    showAboveCallOverlay);
}

QCoro::Task<bool> PermissionManager::requestLocationPermission()
{
    co_return true;
}

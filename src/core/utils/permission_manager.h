#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>

class PermissionService;
class QQuickItem;

// Asks the system for the camera or the microphone in one fixed way: never
// the system's prompt without first saying, in a dialog of our own, which
// permission is needed and what for; and once the system no longer asks
// (denied for good), an offer to open the application's settings page:
//     if (!co_await PermissionManager::instance().requestMicrophonePermission(page, u"用于录制语音消息发送给好友"_s))
//         co_return;
// The answer is a plain yes or no; a refusal is never an error. `purpose` has
// no final full stop. With `showAboveCallOverlay` the dialogs go into the
// call overlay layer while it is mounted, so that they lie above the call
// screens. The answer is false when `context` goes away while a dialog is open.
class PermissionManager
{
public:
    // Over the desktop's permission service.
    static PermissionManager &instance();

    explicit PermissionManager(std::shared_ptr<PermissionService> service);
    ~PermissionManager();

    QCoro::Task<bool> requestCameraPermission(QQuickItem *context, QString purpose, bool showAboveCallOverlay = false);
    QCoro::Task<bool> requestMicrophonePermission(QQuickItem *context, QString purpose,
                                                  bool showAboveCallOverlay = false);
    // Nothing to ask on this platform: true at once.
    QCoro::Task<bool> requestLocationPermission();

private:
    std::shared_ptr<PermissionService> m_service;
};

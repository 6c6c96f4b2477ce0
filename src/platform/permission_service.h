#pragma once

#include <QCoroTask>
#include <QString>

// What the client asks the system's leave for.
enum class Permission { camera, microphone };

// The system's word on a permission. Callers tell apart only granted (go on)
// and permanentlyDenied (the system will not ask again); the other states
// are those some systems have besides.
enum class PermissionStatus { denied, granted, restricted, limited, permanentlyDenied, provisional };
// "granted", "permanentlyDenied", ...: for log lines.
QString permissionStatusName(PermissionStatus status);

// The operating system's permission service.
class PermissionService
{
public:
    virtual ~PermissionService() = default;

    virtual QCoro::Task<PermissionStatus> status(Permission permission) = 0;
    // Shows the system's prompt; the status once the user has answered it.
    virtual QCoro::Task<PermissionStatus> request(Permission permission) = 0;
    // Opens the application's page of the system settings; true when it
    // opened. May throw a PlatformError.
    virtual QCoro::Task<bool> openAppSettings() = 0;
};

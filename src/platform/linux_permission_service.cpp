/*
 * Answers permission queries with fixed values, without asking the desktop.
 */
#include "platform/linux_permission_service.h"

QCoro::Task<PermissionStatus> LinuxPermissionService::status(Permission)
{
    co_return PermissionStatus::granted;
}

QCoro::Task<PermissionStatus> LinuxPermissionService::request(Permission permission)
{
    // Goes through status() so that both give the same answer.
    co_return co_await status(permission);
}

QCoro::Task<bool> LinuxPermissionService::openAppSettings()
{
    co_return false;
}

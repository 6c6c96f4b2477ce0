#pragma once

#include "platform/permission_service.h"

// The Linux desktop has no per-application permission prompts: a program the
// user started may use the camera and the microphone, and there is no
// settings page of the application to open.
class LinuxPermissionService : public PermissionService
{
public:
    QCoro::Task<PermissionStatus> status(Permission permission) override;
    QCoro::Task<PermissionStatus> request(Permission permission) override;
    // Always false: there is nothing to open.
    QCoro::Task<bool> openAppSettings() override;
};

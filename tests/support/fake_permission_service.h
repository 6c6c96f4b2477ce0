#pragma once

#include "platform/permission_service.h"
#include "platform/platform_error.h"

#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <optional>

// The system's permissions as the test scripts them: each permission's
// status (denied when unset) and what the system prompt makes of it. It
// records the prompts and the settings openings.
class FakePermissionService : public PermissionService
{
public:
    std::map<Permission, PermissionStatus> statuses;
    // The status a prompt leaves behind; unset: the status stays as it was.
    std::map<Permission, PermissionStatus> requestAnswers;
    // Runs as each prompt is shown, before it answers.
    std::function<void(Permission)> onRequest;
    bool settingsAnswer = true;
    // Thrown as a PlatformError by openAppSettings when set.
    std::optional<QString> settingsFailure;

    QList<Permission> requests;
    int settingsOpenings = 0;

    QCoro::Task<PermissionStatus> status(Permission permission) override { co_return statusOf(permission); }

    QCoro::Task<PermissionStatus> request(Permission permission) override
    {
        requests.append(permission);
        if (onRequest) onRequest(permission);
        if (const auto answer = requestAnswers.find(permission); answer != requestAnswers.end())
            statuses[permission] = answer->second;
        co_return statusOf(permission);
    }

    QCoro::Task<bool> openAppSettings() override
    {
        ++settingsOpenings;
        if (settingsFailure) throw PlatformError(*settingsFailure);
        co_return settingsAnswer;
    }

private:
    PermissionStatus statusOf(Permission permission) const
    {
        const auto found = statuses.find(permission);
        return found == statuses.end() ? PermissionStatus::denied : found->second;
    }
};

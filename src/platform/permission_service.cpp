/*
 * Gives each permission state a fixed word, spelled like its enumerator.
 */
#include "platform/permission_service.h"

using namespace Qt::StringLiterals;

QString permissionStatusName(PermissionStatus status)
{
    switch (status) {
    case PermissionStatus::denied:
        return u"denied"_s;
    case PermissionStatus::granted:
        return u"granted"_s;
    case PermissionStatus::restricted:
        return u"restricted"_s;
    case PermissionStatus::limited:
        return u"limited"_s;
    case PermissionStatus::permanentlyDenied:
        return u"permanentlyDenied"_s;
    case PermissionStatus::provisional:
        return u"provisional"_s;
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return u"unknown"_s;
}

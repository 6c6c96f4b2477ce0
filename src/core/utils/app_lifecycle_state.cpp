/*
 * Turns lifecycle states into their log names and Qt application states into lifecycle states; no
 * Qt state leads to detached.
 */
#include "core/utils/app_lifecycle_state.h"

using namespace Qt::StringLiterals;

QString appLifecycleStateName(AppLifecycleState state)
{
    switch (state) {
    case AppLifecycleState::resumed:
        return u"AppLifecycleState.resumed"_s;
    case AppLifecycleState::inactive:
        return u"AppLifecycleState.inactive"_s;
    case AppLifecycleState::hidden:
        return u"AppLifecycleState.hidden"_s;
    case AppLifecycleState::paused:
        return u"AppLifecycleState.paused"_s;
    case AppLifecycleState::detached:
        return u"AppLifecycleState.detached"_s;
    }
    // Reached only by a value outside the enumerators, which gets an empty name.
    return {};
}

AppLifecycleState appLifecycleStateFrom(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        return AppLifecycleState::resumed;
    case Qt::ApplicationInactive:
        return AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
        return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
        // Leaves the switch for the shared return below, so a value Qt does not list counts as
        // paused too.
        break;
    }
    return AppLifecycleState::paused;
}

#pragma once

#include <QString>

// Where the application stands in its life, as lifecycle observers hear it.
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

// "AppLifecycleState.resumed", ... as log lines show the state.
QString appLifecycleStateName(AppLifecycleState state);

#pragma once

#include <qnamespace.h>
#include <QString>

// Where the application stands in its life, as lifecycle observers hear it.
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

// "AppLifecycleState.resumed", ... as log lines show the state.
QString appLifecycleStateName(AppLifecycleState state);

// The state a Qt application state stands for: active is resumed, suspended paused.
AppLifecycleState appLifecycleStateFrom(Qt::ApplicationState state);

/*
 * Defines the badge interface's virtual destructor out of line, in one place.
 */
#include "platform/launcher_badge.h"

LauncherBadge::~LauncherBadge() = default;

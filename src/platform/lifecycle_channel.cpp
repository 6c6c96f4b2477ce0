/*
 * Defines the lifecycle interface's virtual destructor out of line, in one place.
 */
#include "platform/lifecycle_channel.h"

LifecycleChannel::~LifecycleChannel() = default;

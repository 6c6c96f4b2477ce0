#pragma once

// GStreamer, initialised once per process by whichever of its users comes first.
namespace GstRuntime {
void ensureInitialized();
} // namespace GstRuntime

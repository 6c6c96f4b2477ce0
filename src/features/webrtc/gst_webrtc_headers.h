#pragma once

// GStreamer's WebRTC, SDP and libnice headers, for the few files that use
// them. GIO (under libnice) names struct fields after Qt's keyword macros,
// which are lifted around the includes.

#ifndef GST_USE_UNSTABLE_API
#define GST_USE_UNSTABLE_API // the WebRTC library's API is marked unstable, unchanged since 1.16
#endif

#pragma push_macro("signals")
#pragma push_macro("slots")
#undef signals
#undef slots
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>
#include <nice/agent.h>
#pragma pop_macro("slots")
#pragma pop_macro("signals")

/*
 * Lets the call media code use GStreamer, SDP, libnice and GLib functions through a table of
 * pointers instead of linked symbols. One macro list names the functions; it is expanded here to
 * declare the pointers and again in the loader to fill them, so the two cannot drift apart.
 * Callers fetch the table from GstWebRtcRuntime::api() and call through it with the C names, as in
 * gst.g_free(name). The few helpers written out by hand rest on pointers from the same list.
 */
#pragma once

// GStreamer's WebRTC element and the libraries around it (SDP, the WebRTC
// types, libnice), loaded into the process the first time a call needs a
// peer connection, after GStreamer itself (GstRuntime). The program does not
// link them. Only the call media files include this header.

#include "features/webrtc/gst_webrtc_headers.h"
#include "platform/gst_runtime.h"

// To make another function callable, add its name here; the pointer and its lookup both follow.
// The name must be declared by an included header, since the pointer's type is taken from that
// declaration, and exported by a library, since the loader searches for the same spelling as a
// string. A function that a header only defines inline has no symbol to find and needs a
// hand-written member in GstWebRtcApi instead. Entries are mandatory: if a single one is missing,
// api() throws and no WebRTC function is available, so an entry that an installed GStreamer may
// lack costs that system its calls.
#define BREVANT_GST_WEBRTC_FUNCTIONS(X)                                                                                \
    X(gst_element_factory_make)                                                                                        \
    X(gst_bin_add)                                                                                                     \
    X(gst_bin_remove)                                                                                                  \
    X(gst_bin_get_by_name)                                                                                             \
    X(gst_parse_bin_from_description)                                                                                  \
    X(gst_element_sync_state_with_parent)                                                                              \
    X(gst_element_set_state)                                                                                           \
    X(gst_element_get_static_pad)                                                                                      \
    X(gst_element_request_pad)                                                                                         \
    X(gst_element_request_pad_simple)                                                                                  \
    X(gst_element_release_request_pad)                                                                                 \
    X(gst_element_link)                                                                                                \
    X(gst_element_add_pad)                                                                                             \
    X(gst_ghost_pad_new)                                                                                               \
    X(gst_pad_unlink)                                                                                                  \
    X(gst_pad_get_peer)                                                                                                \
    X(gst_pad_is_linked)                                                                                               \
    X(gst_pipeline_new)                                                                                                \
    X(gst_bin_new)                                                                                                     \
    X(gst_bin_iterate_recurse)                                                                                         \
    X(gst_iterator_next)                                                                                               \
    X(gst_iterator_free)                                                                                               \
    X(gst_device_monitor_new)                                                                                          \
    X(gst_device_monitor_add_filter)                                                                                   \
    X(gst_device_monitor_get_devices)                                                                                  \
    X(gst_device_get_display_name)                                                                                     \
    X(gst_device_get_device_class)                                                                                     \
    X(gst_device_get_properties)                                                                                       \
    X(gst_structure_free)                                                                                              \
    X(gst_structure_get_int)                                                                                           \
    X(g_list_free)                                                                                                     \
    X(g_value_get_object)                                                                                              \
    X(g_value_unset)                                                                                                   \
    X(gst_element_class_get_pad_template)                                                                              \
    X(gst_pad_link)                                                                                                    \
    X(gst_pad_has_current_caps)                                                                                        \
    X(gst_pad_get_current_caps)                                                                                        \
    X(gst_pad_query_caps)                                                                                              \
    X(gst_pad_add_probe)                                                                                               \
    X(gst_caps_get_structure)                                                                                          \
    X(gst_caps_get_size)                                                                                               \
    X(gst_caps_from_string)                                                                                            \
    X(gst_structure_get_value)                                                                                         \
    X(gst_structure_get_string)                                                                                        \
    X(gst_structure_has_field)                                                                                         \
    X(gst_object_ref)                                                                                                  \
    X(gst_object_unref)                                                                                                \
    X(gst_mini_object_unref)                                                                                           \
    X(gst_promise_new_with_change_func)                                                                                \
    X(gst_promise_get_reply)                                                                                           \
    X(gst_sample_get_buffer)                                                                                           \
    X(gst_sample_get_caps)                                                                                             \
    X(gst_app_sink_set_callbacks)                                                                                      \
    X(gst_app_sink_pull_sample)                                                                                        \
    X(gst_video_info_from_caps)                                                                                        \
    X(gst_video_frame_map)                                                                                             \
    X(gst_video_frame_unmap)                                                                                           \
    X(gst_sdp_message_new_from_text)                                                                                   \
    X(gst_sdp_message_as_text)                                                                                         \
    X(gst_sdp_message_medias_len)                                                                                      \
    X(gst_sdp_message_get_media)                                                                                       \
    X(gst_sdp_media_get_attribute_val)                                                                                 \
    X(gst_sdp_media_get_attribute_val_n)                                                                               \
    X(gst_promise_wait)                                                                                                \
    X(gst_webrtc_data_channel_send_string_full)                                                                        \
    X(gst_webrtc_data_channel_close)                                                                                   \
    X(gst_object_ref_sink)                                                                                             \
    X(gst_webrtc_session_description_new)                                                                              \
    X(gst_webrtc_session_description_free)                                                                             \
    X(nice_address_init)                                                                                               \
    X(nice_address_set_from_string)                                                                                    \
    X(nice_agent_add_local_address)                                                                                    \
    X(g_signal_emit_by_name)                                                                                           \
    X(g_signal_connect_data)                                                                                           \
    X(g_signal_handlers_disconnect_matched)                                                                            \
    X(g_object_set)                                                                                                    \
    X(g_object_get)                                                                                                    \
    X(g_object_unref)                                                                                                  \
    X(g_object_run_dispose)                                                                                            \
    X(g_value_get_boxed)                                                                                               \
    X(g_bytes_get_data)                                                                                                \
    X(g_error_free)                                                                                                    \
    X(g_free)

// The pointers start out null and are filled by the loader, so an instance made elsewhere is not
// usable. api() hands out the table by const reference and only when the whole list was resolved,
// which is why callers don't check a pointer before calling it. Nothing writes to it after
// loading, so threads can share it without a lock.
struct GstWebRtcApi
{
// For g_free this expands to `decltype(&::g_free) g_free = nullptr;`, a pointer with the exact
// signature from the header, so the compiler checks arguments as it would for a direct call. The
// leading `::` picks the global function rather than the member being declared. decltype doesn't
// evaluate its operand, so naming the function here creates no link dependency. Variadic functions
// stay variadic: g_object_set still needs its terminating nullptr and arguments of exactly the
// property's type.
#define BREVANT_GST_WEBRTC_MEMBER(name) decltype(&::name) name = nullptr;
    // Inside the struct these members hide the global functions of the same name. The helpers
    // below therefore call through the loaded pointers although they look like plain C calls;
    // moved out of the struct, the same lines would need the program to link GStreamer.
    BREVANT_GST_WEBRTC_FUNCTIONS(BREVANT_GST_WEBRTC_MEMBER)
#undef BREVANT_GST_WEBRTC_MEMBER

    // What GStreamer's headers define inline over the entry points above.
    void gst_caps_unref(GstCaps *caps) const
    {
        // Caps are counted as mini objects, so the generic release works on them; the cast only
        // changes the pointer type and checks nothing. Call it once for each reference owned, for
        // example on the result of gst_pad_get_current_caps, after testing that for null. Caps
        // from gst_sample_get_caps belong to the sample and must not be released here.
        gst_mini_object_unref(GST_MINI_OBJECT_CAST(caps));
    }
    void gst_promise_unref(GstPromise *promise) const
    {
        // The structure returned by gst_promise_get_reply belongs to the promise. Read or copy
        // what is needed from it before dropping the last reference, because the reply goes with
        // it.
        gst_mini_object_unref(GST_MINI_OBJECT_CAST(promise));
    }
    void gst_sample_unref(GstSample *sample) const
    {
        // A sample pulled with gst_app_sink_pull_sample is owned by the caller and ends here. The
        // buffer and caps obtained from it are borrowed, so unmap any video frame and finish with
        // both first. The pull returns null at end of stream, and null must not be passed on to
        // this call.
        gst_mini_object_unref(GST_MINI_OBJECT_CAST(sample));
    }
    // Removes every handler of `instance` that calls `handler`.
    void disconnectHandler(gpointer instance, void *handler) const
    {
        // With G_SIGNAL_MATCH_FUNC as the only mask bit, GLib compares just the function pointer;
        // the zeros and nulls for signal, detail, closure and data are ignored. The same function
        // connected to two signals of the instance, or twice with different user data, is
        // therefore removed in all those places. Removing a handler also runs the destroy
        // notification it was connected with, which is how a bridge reference made by
        // GstThreadBridge::userData gets released. If nothing matches, nothing happens.
        g_signal_handlers_disconnect_matched(instance, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, handler, nullptr);
    }
};

namespace GstWebRtcRuntime {
// The entry points; the first call loads the libraries (and GStreamer, see
// GstRuntime). Throws GstRuntimeError when they cannot be loaded or
// webrtcbin is missing. Any thread.
const GstWebRtcApi &api();
} // namespace GstWebRtcRuntime

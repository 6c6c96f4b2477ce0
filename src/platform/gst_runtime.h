/*
 * One macro list of function names drives this header. GstApi expands it into a typed pointer for
 * each name, and the loader expands the same list again to look each name up in the libraries, so
 * the two cannot drift apart. Callers fetch the filled table from GstRuntime::api() and call
 * through it under GStreamer's own names. The headers are needed here for types, macros and
 * constants only; calling one of their functions directly, outside the table, would make the
 * program need the library at link time.
 */
#pragma once

// GStreamer, loaded into the process and initialised once by whichever of its
// users comes first. The program does not link it: its libraries (and those
// they bring) are mapped only when a recording or a video thumbnail needs
// them. Only the files that use GStreamer include this header.

#include "core/utils/text_error.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

// GStreamer's libraries are missing or incomplete.
class GstRuntimeError : public TextError
{
public:
    using TextError::TextError;
};

// The entry points of GStreamer, GLib's object system and the video and app
// libraries that the recorder and the frame grabber call.
#define BREVANT_GST_FUNCTIONS(X)                                                                                       \
    X(gst_init)                                                                                                        \
    X(gst_is_initialized)                                                                                              \
    X(gst_element_factory_make)                                                                                        \
    X(gst_pipeline_new)                                                                                                \
    X(gst_bin_add)                                                                                                     \
    X(gst_element_link)                                                                                                \
    X(gst_element_link_many)                                                                                           \
    X(gst_element_set_state)                                                                                           \
    X(gst_element_sync_state_with_parent)                                                                              \
    X(gst_element_get_bus)                                                                                             \
    X(gst_element_get_static_pad)                                                                                      \
    X(gst_element_send_event)                                                                                          \
    X(gst_element_post_message)                                                                                        \
    X(gst_object_unref)                                                                                                \
    X(gst_mini_object_ref)                                                                                             \
    X(gst_mini_object_unref)                                                                                           \
    X(gst_util_set_object_arg)                                                                                         \
    X(gst_bus_set_sync_handler)                                                                                        \
    X(gst_bus_timed_pop_filtered)                                                                                      \
    X(gst_bus_pop_filtered)                                                                                            \
    X(gst_event_new_eos)                                                                                               \
    X(gst_message_parse_error)                                                                                         \
    X(gst_message_parse_state_changed)                                                                                 \
    X(gst_message_get_structure)                                                                                       \
    X(gst_message_has_name)                                                                                            \
    X(gst_message_new_application)                                                                                     \
    X(gst_structure_new_empty)                                                                                         \
    X(gst_structure_has_name)                                                                                          \
    X(gst_structure_get_value)                                                                                         \
    X(gst_caps_new_simple)                                                                                             \
    X(gst_caps_set_simple)                                                                                             \
    X(gst_caps_get_size)                                                                                               \
    X(gst_caps_get_structure)                                                                                          \
    X(gst_pad_get_current_caps)                                                                                        \
    X(gst_pad_query_caps)                                                                                              \
    X(gst_pad_link)                                                                                                    \
    X(gst_sample_get_caps)                                                                                             \
    X(gst_sample_get_buffer)                                                                                           \
    X(gst_video_info_from_caps)                                                                                        \
    X(gst_video_frame_map)                                                                                             \
    X(gst_video_frame_unmap)                                                                                           \
    X(gst_app_sink_try_pull_preroll)                                                                                   \
    X(g_object_set)                                                                                                    \
    X(g_signal_connect_data)                                                                                           \
    X(g_clear_error)                                                                                                   \
    X(g_value_get_boxed)                                                                                               \
    X(g_value_get_double)                                                                                              \
    X(g_value_array_get_type)

// The table of entry points, filled once by the loader and then handed out as a const reference.
// Every pointer starts null, and api() throws if the loader could not find one of them, so whoever
// holds the reference can call any member without a null test. A function that is not in the list
// above has to be added there before it can be used; its member and its lookup then follow by
// themselves.
struct GstApi
{
// Turns one name into one member: gst_init becomes decltype(&::gst_init) gst_init = nullptr. The
// type comes from the header's declaration, so calls through the pointer are checked like direct
// ones, and decltype does not evaluate its operand, so no reference to the function reaches the
// linker. The leading colons pick the global function rather than the member of the same name that
// is being declared.
#define BREVANT_GST_MEMBER(name) decltype(&::name) name = nullptr;
    // The level element posts its readings as GValueArray, whose type GLib marks deprecated.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    BREVANT_GST_FUNCTIONS(BREVANT_GST_MEMBER)
    G_GNUC_END_IGNORE_DEPRECATIONS
#undef BREVANT_GST_MEMBER

    // GST_TYPE_FRACTION and GST_TYPE_INT_RANGE, which GStreamer keeps in variables.
    GType fractionType = 0;
    // Both types stay 0 until the loader has initialised GStreamer and read them. The usual macros
    // expand to the library's variables and would have to be linked. This one stands before a
    // lower and an upper bound in a caps field, as in intRangeType, 1, 320.
    GType intRangeType = 0;

    // What GStreamer's headers define inline over the entry points above.
    GstMessage *gst_message_ref(GstMessage *message) const
    {
        // Inside this struct the plain name means the member pointer and not the global function,
        // so the call goes through the table. The result is cast back because the entry point
        // works on the base type that messages, caps and samples share.
        return GST_MESSAGE_CAST(gst_mini_object_ref(GST_MINI_OBJECT_CAST(message)));
    }
    // Gives up one reference; the message is freed with the last one. Const, like the other
    // helpers, because callers only hold a const table.
    void gst_message_unref(GstMessage *message) const
    {
        gst_mini_object_unref(GST_MINI_OBJECT_CAST(message));
    }
    void gst_caps_unref(GstCaps *caps) const
    {
        // Caps are counted as mini objects and not as GObjects, so gst_object_unref would be the
        // wrong call for them.
        gst_mini_object_unref(GST_MINI_OBJECT_CAST(caps));
    }
    void gst_sample_unref(GstSample *sample) const
    {
        // The sample holds its buffer and caps, so pointers borrowed from it must not be used
        // after the last reference is gone.
        gst_mini_object_unref(GST_MINI_OBJECT_CAST(sample));
    }
};

namespace GstRuntime {
// GStreamer's entry points; the first call loads the libraries and
// initialises GStreamer. Throws GstRuntimeError when they cannot be loaded
// (and again at every later call). Any thread.
const GstApi &api();
} // namespace GstRuntime

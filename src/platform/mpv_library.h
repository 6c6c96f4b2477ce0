#pragma once

// libmpv's entry points, opened the first time a player or a video output
// starts. Only sources built outside the unity batches include this header:
// libmpv's C headers would reach every other source of a batch.

#include <QString>

#include <mpv/client.h>
#include <mpv/render.h>

#define BREVANT_MPV_FUNCTIONS(X)                                                                                       \
    X(mpv_error_string)                                                                                                \
    X(mpv_create)                                                                                                      \
    X(mpv_set_option_string)                                                                                           \
    X(mpv_initialize)                                                                                                  \
    X(mpv_terminate_destroy)                                                                                           \
    X(mpv_observe_property)                                                                                            \
    X(mpv_set_wakeup_callback)                                                                                         \
    X(mpv_command)                                                                                                     \
    X(mpv_command_async)                                                                                               \
    X(mpv_set_property_async)                                                                                          \
    X(mpv_get_property)                                                                                                \
    X(mpv_wait_event)                                                                                                  \
    X(mpv_render_context_create)                                                                                       \
    X(mpv_render_context_set_update_callback)                                                                          \
    X(mpv_render_context_update)                                                                                       \
    X(mpv_render_context_render)                                                                                       \
    X(mpv_render_context_report_swap)                                                                                  \
    X(mpv_render_context_free)

struct MpvApi
{
#define BREVANT_MPV_MEMBER(name) decltype(&::name) name = nullptr;
    BREVANT_MPV_FUNCTIONS(BREVANT_MPV_MEMBER)
#undef BREVANT_MPV_MEMBER
};

// libmpv's entry points, loaded on the first call; throws MpvPlayerError when
// libmpv is missing (and again at every later call).
const MpvApi &mpv();

// libmpv's text for one of its error codes.
QString mpvErrorText(int error);

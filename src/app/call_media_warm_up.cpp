/*
 * Loads GStreamer on a global pool thread; a GstRuntimeError is swallowed there, so the awaiting
 * coroutine simply resumes.
 */
#include "app/call_media_warm_up.h"

#include "core/utils/background_task.h"
#include "platform/gst_runtime.h"

#include <QThreadPool>

QCoro::Task<> CallMediaWarmUp::start()
{
    co_await runInBackground(*QThreadPool::globalInstance(), [] {
        try {
            GstRuntime::api();
        } catch (const GstRuntimeError &) {
        }
    });
}

#include "platform/gst_runtime.h"

#include <QMutex>

#include <gst/gst.h>

void GstRuntime::ensureInitialized()
{
    static QMutex mutex;
    const QMutexLocker lock(&mutex);
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
}

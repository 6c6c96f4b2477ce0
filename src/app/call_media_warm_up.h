#pragma once

#include <QCoroTask>

// GStreamer started off the UI thread, ahead of the call engine that needs
// it. On a machine's first start (or after a plugin update) its start loads
// and scans every installed plugin, seconds of CPU; started on a worker, the
// window keeps drawing meanwhile and the engine then finds it running.
class CallMediaWarmUp
{
public:
    // Resumes on the caller's thread once GStreamer runs, or could not be
    // loaded (the call engine reports that itself when it is configured).
    static QCoro::Task<> start();
};

#pragma once

#include "platform/lifecycle_channel.h"

// A lifecycle channel the test sends requests on.
class FakeLifecycleChannel : public LifecycleChannel
{
public:
    void setMethodCallHandler(MethodCallHandler handler) override
    {
        m_handler = std::move(handler);
        ++handlerInstalls;
    }

    // Sends `method` the way the system would; nothing happens without a handler.
    void deliver(const QString &method)
    {
        if (m_handler) m_handler(method);
    }

    int handlerInstalls = 0;

private:
    MethodCallHandler m_handler;
};

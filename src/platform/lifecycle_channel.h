#pragma once

#include <QString>

#include <functional>

// Requests the system sends the running application, by method name (the
// installer's "quit" when it needs the program closed).
class LifecycleChannel
{
public:
    using MethodCallHandler = std::function<void(const QString &method)>;

    virtual ~LifecycleChannel();

    // Calls `handler` on the UI thread for every request from now on; it
    // replaces the handler set before.
    virtual void setMethodCallHandler(MethodCallHandler handler) = 0;
};

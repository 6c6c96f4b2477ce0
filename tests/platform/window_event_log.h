#pragma once

#include "platform/window_manager.h"

#include <QObject>
#include <QStringList>

// The events a WindowManager's listeners hear, in order, by name: "focus",
// "blur", "restore", "minimize", "maximize", "unmaximize", "close".
class WindowEventLog : public QObject
{
public:
    explicit WindowEventLog(WindowManager &manager)
    {
        const auto hear = [this](const char *name) { return [this, name] { events.append(QLatin1StringView(name)); }; };
        connect(&manager, &WindowManager::focused, this, hear("focus"));
        connect(&manager, &WindowManager::blurred, this, hear("blur"));
        connect(&manager, &WindowManager::restored, this, hear("restore"));
        connect(&manager, &WindowManager::minimized, this, hear("minimize"));
        connect(&manager, &WindowManager::maximized, this, hear("maximize"));
        connect(&manager, &WindowManager::unmaximized, this, hear("unmaximize"));
        connect(&manager, &WindowManager::closeRequested, this, hear("close"));
    }

    // The events heard so far, forgotten.
    QStringList take() { return std::exchange(events, {}); }

    QStringList events;
};

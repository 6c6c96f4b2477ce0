#pragma once

#include <QMetaType>
#include <QString>

// What the system picture-in-picture window just did, as its listeners read it.
struct SystemPipEvent
{
    // The system window now shows the video.
    bool isActive = false;
    // When not active: the user went back to the application's own view (true)
    // or closed the system window (false).
    bool isRestored = false;
    // Entering failed; `message` may say why.
    bool isError = false;
    QString message;

    bool operator==(const SystemPipEvent &) const = default;
};

Q_DECLARE_METATYPE(SystemPipEvent)

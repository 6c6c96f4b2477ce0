#pragma once

#include <QObject>

// The desktop's light or dark preference, with a notification when it
// changes. The theme follows it while the user lets it follow the system.
class PlatformBrightness : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool isDark() const = 0;

signals:
    // isDark() now answers differently.
    void brightnessChanged();
};

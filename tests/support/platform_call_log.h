#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// The calls made on fake desktop-shell layers, in order, as "tray.setIcon" or
// "window.setPreventClose(false)". Any call can be made to fail.
class PlatformCallLog
{
public:
    QStringList calls;

    // From now on the call named `call` throws PlatformError("<call> failed").
    void failOn(const QString &call) { m_failing.insert(call); }
    // Records `call`, then throws when it is set to fail.
    void record(const QString &call);

private:
    QSet<QString> m_failing;
};

#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The desktop's org.freedesktop.ScreenSaver as a test registers it on a
// private bus: hands out cookies 41, 42, ... and writes each call into
// `calls` ("Inhibit 41", "UnInhibit 41"), the reasons given into `reasons`.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    QStringList calls;
    QStringList reasons;
    uint lastCookie = 40;

public slots:
    uint Inhibit(const QString &application, const QString &reason)
    {
        Q_UNUSED(application);
        reasons << reason;
        calls << QStringLiteral("Inhibit %1").arg(++lastCookie);
        return lastCookie;
    }
    void UnInhibit(uint cookie) { calls << QStringLiteral("UnInhibit %1").arg(cookie); }
};

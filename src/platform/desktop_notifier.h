#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

// One desktop notification: a short text with the caller's payload, which
// comes back when the user clicks it.
struct DesktopToast
{
    // The caller's own number for the toast, for its log lines; the desktop
    // numbers what it shows itself.
    qint64 id = 0;
    QString title;
    // Plain text, shown as written.
    QString body;
    QString payload;
};

// The desktop's notification pop-ups: silent, short-lived and without
// buttons. A click on one is reported with the payload it was shown with.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Connects to the desktop's notification service; throws PlatformError
    // when there is none. Calling it again after a success does no harm.
    virtual QCoro::Task<> initialize() = 0;
    // Shows `toast`; throws PlatformError when the desktop refuses it.
    virtual QCoro::Task<> show(DesktopToast toast) = 0;

signals:
    // The user clicked a toast this notifier showed.
    void activated(const QString &payload);
};

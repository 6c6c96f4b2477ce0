#pragma once

#include <QCoroTask>
#include <QObject>

// The app-wide call state. The call engine fills it in; sign-out ends the
// call under way and then forgets the state.
class CallStateProvider : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~CallStateProvider() override;

    // Ends the call under way as the user's hang-up would, before the session
    // goes. Never throws. Virtual so that the call engine (and tests standing
    // in for it) can take over.
    virtual QCoro::Task<> endCallForLogout();
    // Forgets the call state, the initialised flag, the error text and the
    // stored token; the next sign-in initialises the provider again. Notifies.
    Q_INVOKABLE void clear();

signals:
    void changed();
};

#pragma once

#include <QCoroTask>
#include <QJSEngine>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <memory>

// The result of a route (a page, a dialog, a sheet): settled once, with the
// value the route was closed with or with none when it was removed. Whoever
// awaits it holds it by shared pointer, so it outlives the route.
//
// Awaiting callers resume from the event loop, never inside the pop that
// settled the result, so they may navigate again at once.
class RouteCompletion : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    bool isCompleted() const { return m_completed; }
    const QVariant &result() const { return m_result; }

    // The first call settles the result; later calls change nothing.
    void complete(const QVariant &result = {});

    // The settled result, once there is one.
    static QCoro::Task<QVariant> wait(std::shared_ptr<RouteCompletion> completion);
    // An already settled result of none.
    static QCoro::Task<QVariant> none();
    // Lets QML call then() on the QCoro::QmlTask that QML-facing pushes answer; once per process.
    static void ensureQmlTaskTypes();
    // `task` for a QML caller: its result is handed over only while the
    // caller's engine exists. A JavaScript callback of an engine that is gone
    // cannot be called, so such a result is never delivered.
    static QCoro::Task<QVariant> forQml(QCoro::Task<QVariant> task, QPointer<QJSEngine> engine);

signals:
    void completed();

private:
    bool m_completed = false;
    QVariant m_result;
};

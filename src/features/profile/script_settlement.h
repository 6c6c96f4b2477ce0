#pragma once

#include <QJSValue>
#include <QObject>

// The end of a script's asynchronous answer, for C++ that waits on it: its
// fulfil and reject methods, seen through the engine, go to a promise's
// then() (or a QCoro::QmlTask's). Settles once; a fulfilment counts as
// success only with the boolean true.
class ScriptSettlement : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    bool isSettled() const { return m_settled; }
    bool succeeded() const { return m_succeeded; }

    Q_INVOKABLE void fulfil(const QJSValue &value);
    Q_INVOKABLE void reject(const QJSValue &reason);
    // Settles without a script's answer (its engine went away): not a success.
    void abandon();

signals:
    void settled();

private:
    void settle(bool succeeded);

    bool m_settled = false;
    bool m_succeeded = false;
};

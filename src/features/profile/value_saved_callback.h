#pragma once

#include <QCoroTask>
#include <QMetaType>
#include <QPointer>
#include <QVariant>

#include <functional>

class QJSEngine;

// The save function an editor page gets in its route arguments
// ("onValueSaved"), and how the page waits for its answer.
//
// QML callers pass a script function that takes the value and answers a
// boolean, a promise of one, or a QCoro::QmlTask of one; C++ callers pass a
// ValueSavedCallback. Only true counts as saved: false, anything else, a
// throw or a rejection does not.
class ValueSavedCallback
{
public:
    using Function = std::function<QCoro::Task<bool>(QVariant value)>;

    ValueSavedCallback() = default;
    explicit ValueSavedCallback(Function function);

    // Calls `callback` (a ValueSavedCallback or a callable QJSValue) with
    // `value` and yields whether it saved. A script function is called in
    // `engine`; without a callable callback nothing is saved.
    static QCoro::Task<bool> run(QVariant callback, QVariant value, QPointer<QJSEngine> engine);

private:
    static QCoro::Task<bool> runFunction(Function function, QVariant value);
    static QCoro::Task<bool> runScript(QVariant callback, QVariant value, QPointer<QJSEngine> engine);

    Function m_function;
};

Q_DECLARE_METATYPE(ValueSavedCallback)

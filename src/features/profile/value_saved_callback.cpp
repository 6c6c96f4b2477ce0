/*
 * Runs an editor's save callback, C++ or script, and reduces its outcome to one boolean. run()
 * picks the path by the variant's type; runFunction() awaits a C++ task, while runScript() calls
 * into the engine and, for a later answer, waits on a ScriptSettlement.
 */
#include "features/profile/value_saved_callback.h"

#include "core/utils/logger.h"
#include "features/profile/script_settlement.h"

#include <QCoro/QCoroQmlTask>
#include <QCoroSignal>
#include <QJSEngine>
#include <QJSValue>

#include <exception>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
const auto kValueSavedTag = u"ValueSavedCallback"_s;
}

ValueSavedCallback::ValueSavedCallback(Function function)
    : m_function(std::move(function))
{
}

// Arguments are taken by value because the coroutine's frame must keep them alive across
// suspensions.
QCoro::Task<bool> ValueSavedCallback::run(QVariant callback, QVariant value, QPointer<QJSEngine> engine)
{
    if (callback.metaType() == QMetaType::fromType<ValueSavedCallback>()) {
        auto task = runFunction(callback.value<ValueSavedCallback>().m_function, std::move(value));
        const bool saved = co_await task;
        co_return saved;
    }
    auto task = runScript(std::move(callback), std::move(value), std::move(engine));
    const bool saved = co_await task;
    co_return saved;
}

QCoro::Task<bool> ValueSavedCallback::runFunction(Function function, QVariant value)
{
    // A default-constructed ValueSavedCallback holds no function; that counts as not saved and is
    // not logged.
    if (!function) co_return false;
    // The wait sits inside the try, so an exception thrown while the task runs ends as false just
    // like one from the call itself.
    try {
        auto task = function(std::move(value));
        const bool saved = co_await task;
        co_return saved;
    } catch (const std::exception &error) {
        Logger::warning(u"save failed: "_s + QString::fromUtf8(error.what()), kValueSavedTag);
    }
    co_return false;
}

QCoro::Task<bool> ValueSavedCallback::runScript(QVariant callback, QVariant value, QPointer<QJSEngine> engine)
{
    const QJSValue function =
        callback.metaType() == QMetaType::fromType<QJSValue>() ? callback.value<QJSValue>() : QJSValue();
    if (!function.isCallable() || !engine) {
        Logger::warning(u"no save function to call"_s, kValueSavedTag);
        co_return false;
    }
    const QJSValue answer = function.call({engine->toScriptValue(value)});
    if (answer.isError()) {
        Logger::warning(u"save failed: "_s + answer.toString(), kValueSavedTag);
        co_return false;
    }
    if (answer.isBool()) co_return answer.toBool();

    // An answer that comes later: a QmlTask from C++, or a promise (anything with then()).
    const auto settlement = std::make_shared<ScriptSettlement>();
    // The shared pointer owns the settlement. Without this, the engine could take ownership of the
    // parentless object through newQObject and delete it a second time on garbage collection.
    QJSEngine::setObjectOwnership(settlement.get(), QJSEngine::CppOwnership);
    const QJSValue receiver = engine->newQObject(settlement.get());
    const QVariant answerValue = answer.toVariant();
    if (answerValue.metaType() == QMetaType::fromType<QCoro::QmlTask>()) {
        QCoro::QmlTask task = answerValue.value<QCoro::QmlTask>();
        task.then(receiver.property(u"fulfil"_s));
    } else if (answer.isObject() && answer.property(u"then"_s).isCallable()) {
        const QJSValue chained = answer.property(u"then"_s).callWithInstance(
            answer, {receiver.property(u"fulfil"_s), receiver.property(u"reject"_s)});
        // Here then() itself threw, so its callbacks may never come; rejecting settles the wait at
        // once.
        if (chained.isError()) settlement->reject(chained);
    } else {
        co_return false;
    }
    // Callbacks of an engine that is gone never come.
    QObject::connect(engine.data(), &QObject::destroyed, settlement.get(), &ScriptSettlement::abandon);
    // A then() may call back before it returns. The signal has then already gone out, and waiting
    // for it would never end.
    if (!settlement->isSettled()) {
        auto settled = qCoro(settlement.get(), &ScriptSettlement::settled);
        co_await settled;
    }
    co_return settlement->succeeded();
}

/*
 * Lets QML call the coroutine dialog helpers and get a task it can chain on. Each method lays the
 * script's options over a default option struct, calls DialogUtils, and hands the result to
 * RouteCompletion::forQml with the engine stored by create(). The optional answers of the confirm
 * and input dialogs pass through asVariant first; showDialog already yields a QVariant.
 */
#include "shared/utils/dialog_utils_qml.h"

#include "core/navigation/route_completion.h"
#include "shared/utils/dialog_utils.h"

#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

using namespace Qt::StringLiterals;

namespace {
// QML gets none as undefined and an answer as its plain value.
template <typename T>
QCoro::Task<QVariant> asVariant(QCoro::Task<std::optional<T>> answer)
{
    const std::optional<T> value = co_await std::move(answer);
    // The test is for presence, not truth: a cancelled confirm holds false and reaches QML as
    // false, while only an empty optional becomes undefined.
    co_return value ? QVariant::fromValue(*value) : QVariant();
}
} // namespace

DialogUtilsQml::DialogUtilsQml()
{
    // The instance is a function-local static, so the script engine's garbage collector must not
    // delete it.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
}

DialogUtilsQml *DialogUtilsQml::create(QQmlEngine *engine, QJSEngine *)
{
    RouteCompletion::ensureQmlTaskTypes();
    static DialogUtilsQml utils;
    utils.m_engine = engine;
    return &utils;
}

QCoro::QmlTask DialogUtilsQml::showConfirm(QQuickItem *context, const QString &title, const QString &content,
                                           const QVariantMap &options)
{
    ConfirmDialogOptions confirm;
    if (const auto cancel = options.find(u"cancelText"_s); cancel != options.end())
        confirm.cancelText = cancel->isNull() ? std::nullopt : std::optional<QString>(cancel->toString());
    if (const auto text = options.find(u"confirmText"_s); text != options.end()) confirm.confirmText = text->toString();
    // Text that is no colour converts to an invalid QColor, which DialogUtils::showConfirm leaves
    // out, so the theme's colour stays.
    if (const auto colour = options.find(u"confirmTextColor"_s); colour != options.end())
        confirm.confirmTextColor = colour->value<QColor>();
    return RouteCompletion::forQml(asVariant(DialogUtils::showConfirm(context, title, content, confirm)), m_engine);
}

QCoro::QmlTask DialogUtilsQml::showInput(QQuickItem *context, const QString &title, const QString &hintText,
                                         const QVariantMap &options)
{
    InputDialogOptions input;
    if (const auto text = options.find(u"confirmText"_s); text != options.end()) input.confirmText = text->toString();
    if (const auto initial = options.find(u"initialValue"_s); initial != options.end() && !initial->isNull())
        input.initialValue = initial->toString();
    // Text that is no number gives 0, which DialogUtils::showInput raises to 1.
    if (const auto lines = options.find(u"maxLines"_s); lines != options.end()) input.maxLines = lines->toInt();
    return RouteCompletion::forQml(asVariant(DialogUtils::showInput(context, title, hintText, input)), m_engine);
}

QCoro::QmlTask DialogUtilsQml::showDialog(QQuickItem *context, QQmlComponent *builder, bool barrierDismissible,
                                          const QVariantMap &properties)
{
    return RouteCompletion::forQml(DialogUtils::showDialog(context, builder, barrierDismissible, properties), m_engine);
}

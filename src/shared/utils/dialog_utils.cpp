#include "shared/utils/dialog_utils.h"

#include "core/navigation/custom_navigator.h"
#include "core/navigation/modal_route.h"
#include "core/navigation/overlay_layer.h"
#include "core/navigation/route_completion.h"
#include "core/utils/logger.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
const auto kDialogUtilsTag = u"DialogUtils"_s;
// The kit's dialog route: the #8A000000 barrier and the content centred on
// it, the same view the call overlay layer shows its dialogs in.
const auto kDialogRoute = u"qrc:/Brevant/core/navigation/CallOverlayDialog.qml"_s;
const auto kWidgets = u"qrc:/Brevant/shared/widgets/"_s;

// The task parameters are taken by value: a coroutine must not hold on to
// its caller's temporaries.
QCoro::Task<std::optional<bool>> confirmAnswer(QCoro::Task<QVariant> shown)
{
    const QVariant result = co_await std::move(shown);
    if (!result.isValid()) co_return std::nullopt;
    co_return result.toBool();
}

QCoro::Task<std::optional<QString>> inputAnswer(QCoro::Task<QVariant> shown)
{
    const QVariant result = co_await std::move(shown);
    if (!result.isValid()) co_return std::nullopt;
    co_return result.toString();
}
} // namespace

QCoro::Task<std::optional<bool>> DialogUtils::showConfirm(QQuickItem *context, const QString &title,
                                                          const QString &content, const ConfirmDialogOptions &options)
{
    QVariantMap properties{
        {u"title"_s, title},
        {u"content"_s, content},
        {u"cancelText"_s, options.cancelText.value_or(QString())},
        {u"confirmText"_s, options.confirmText},
    };
    // Left out, the dialog keeps its binding to the theme's button colour.
    if (options.confirmTextColor.isValid()) properties.insert(u"confirmTextColor"_s, options.confirmTextColor);
    return confirmAnswer(
        showWidget(context, u"ConfirmDialog.qml"_s, properties, options.barrierDismissible, options.aboveCallOverlay));
}

QCoro::Task<std::optional<QString>> DialogUtils::showInput(QQuickItem *context, const QString &title,
                                                           const QString &hintText, const InputDialogOptions &options)
{
    const QVariantMap properties{
        {u"title"_s, title},
        {u"hintText"_s, hintText},
        {u"initialValue"_s, options.initialValue.value_or(QString())},
        {u"cancelText"_s, u"取消"_s},
        {u"confirmText"_s, options.confirmText},
        {u"maxLength"_s, kInputMaxLength},
        {u"maxLines"_s, qMax(1, options.maxLines)},
    };
    return inputAnswer(showWidget(context, u"InputDialog.qml"_s, properties));
}

QCoro::Task<QVariant> DialogUtils::showDialog(QQuickItem *context, QQmlComponent *builder, bool barrierDismissible,
                                              const QVariantMap &properties)
{
    // Modal for the whole window: from the wide layout's detail panel too, the
    // barrier covers the list and tabs beside it, so it goes on the outermost
    // navigator's layer.
    OverlayLayer *layer = OverlayLayer::outermost(context);
    if (!layer) {
        Logger::warning(u"A dialog needs a caller inside a navigator"_s, kDialogUtilsTag);
        return RouteCompletion::none();
    }
    const QVariantMap view{{u"barrierDismissible"_s, barrierDismissible}};
    return ModalRoute::show(layer, QUrl(kDialogRoute), view, builder, properties);
}

QCoro::Task<QVariant> DialogUtils::showWidget(QQuickItem *context, const QString &widget, const QVariantMap &properties,
                                              bool barrierDismissible, bool aboveCallOverlay)
{
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!engine) {
        Logger::warning(u"A dialog needs a caller inside a navigator"_s, kDialogUtilsTag);
        return RouteCompletion::none();
    }
    // The route builds its content before show() returns; the component is not needed after that.
    const auto builder = std::make_unique<QQmlComponent>(engine, QUrl(kWidgets + widget));
    if (aboveCallOverlay) return CustomNavigator::showCallOverlayDialog(builder.get(), barrierDismissible, properties);
    return showDialog(context, builder.get(), barrierDismissible, properties);
}

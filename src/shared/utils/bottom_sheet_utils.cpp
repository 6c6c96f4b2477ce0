/*
 * Opens modal sheets by showing one QML view on the outermost overlay layer, with the caller's
 * component passed along. The free functions do the work and return C++ tasks; the singleton's
 * methods of the same names wrap those tasks for QML.
 */
#include "shared/utils/bottom_sheet_utils.h"

#include "core/navigation/modal_route.h"
#include "core/navigation/overlay_layer.h"
#include "core/navigation/route_completion.h"
#include "core/utils/logger.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
const auto kBottomSheetView = u"qrc:/Brevant/shared/widgets/BottomSheet.qml"_s;
}

QCoro::Task<QVariant> showSimpleBottomSheet(QQuickItem *context, QQmlComponent *builder, const QString &title,
                                            bool isScrollControlled)
{
    // The two functions differ only in argument order: here the title comes before the flag.
    return showCustomBottomSheet(context, builder, isScrollControlled, title);
}

QCoro::Task<QVariant> showCustomBottomSheet(QQuickItem *context, QQmlComponent *builder, bool isScrollControlled,
                                            const QString &title)
{
    Q_UNUSED(isScrollControlled)
    // Modal for the whole window, like a dialog: on the outermost navigator's layer.
    OverlayLayer *layer = OverlayLayer::outermost(context);
    if (!layer) {
        Logger::warning(u"A bottom sheet needs a caller inside a navigator"_s, u"BottomSheet"_s);
        return RouteCompletion::none();
    }
    const QVariantMap view{{u"title"_s, title}};
    return ModalRoute::show(layer, QUrl(kBottomSheetView), view, builder);
}

BottomSheetUtils::BottomSheetUtils()
{
    // The one instance is a static inside create(), so the engine must not delete it.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
}

BottomSheetUtils *BottomSheetUtils::create(QQmlEngine *engine, QJSEngine *)
{
    // Done before the singleton is returned, so the task types are set up by the time QML can call
    // a method that yields one.
    RouteCompletion::ensureQmlTaskTypes();
    static BottomSheetUtils utils;
    // Set on every call rather than in the constructor, because the static can outlive one engine
    // and be looked up by another.
    utils.m_engine = engine;
    return &utils;
}

QCoro::QmlTask BottomSheetUtils::showSimpleBottomSheet(QQuickItem *context, QQmlComponent *builder,
                                                       const QString &title, bool isScrollControlled)
{
    // The leading :: selects the free function; without it the name would resolve to this method.
    return RouteCompletion::forQml(::showSimpleBottomSheet(context, builder, title, isScrollControlled), m_engine);
}

QCoro::QmlTask BottomSheetUtils::showCustomBottomSheet(QQuickItem *context, QQmlComponent *builder,
                                                       bool isScrollControlled, const QString &title)
{
    return RouteCompletion::forQml(::showCustomBottomSheet(context, builder, isScrollControlled, title), m_engine);
}

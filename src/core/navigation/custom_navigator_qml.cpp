/*
 * Offers the navigation operations to QML through one shared object that passes them to
 * CustomNavigator. Tasks are wrapped by RouteCompletion::forQml with the engine that create()
 * stored, so create() has to come before the first push. Changes flow the other way: signals of
 * NavigatorKeys and of the call overlay key are relayed as this object's own, which lets QML
 * bindings follow them.
 */
#include "core/navigation/custom_navigator_qml.h"

#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_keys.h"
#include "core/navigation/overlay_key.h"
#include "core/navigation/route_completion.h"

#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>

using namespace Qt::StringLiterals;

CustomNavigatorQml::CustomNavigatorQml()
{
    // The object is a local static, so the QML engine must not take ownership and delete it.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    NavigatorKeys &keys = NavigatorKeys::instance();
    connect(&keys, &NavigatorKeys::desktopChanged, this, &CustomNavigatorQml::navigatorKeyDesktopChanged);
    connect(&keys, &NavigatorKeys::currentChanged, this, &CustomNavigatorQml::navigatorStateChanged);
    // The connection is made once, to the key that exists now; a different key returned later
    // would not be followed.
    connect(keys.callOverlay(), &OverlayKey::currentLayerChanged, this,
            &CustomNavigatorQml::isCallOverlayMountedChanged);
}

CustomNavigatorQml &CustomNavigatorQml::instance()
{
    static CustomNavigatorQml navigator;
    return navigator;
}

CustomNavigatorQml *CustomNavigatorQml::create(QQmlEngine *engine, QJSEngine *)
{
    // Runs before QML receives the object, so the task types are set up by the time one of its
    // methods returns a task.
    RouteCompletion::ensureQmlTaskTypes();
    // All engines share one object. When a second engine calls create(), it replaces the first
    // here, and later tasks are wrapped for the second.
    instance().m_engine = engine;
    return &instance();
}

NavigatorKey *CustomNavigatorQml::navigatorKeyMobile() const
{
    return CustomNavigator::navigatorKeyMobile();
}

NavigatorKey *CustomNavigatorQml::navigatorKeyDesktop() const
{
    return CustomNavigator::navigatorKeyDesktop();
}

void CustomNavigatorQml::setNavigatorKeyDesktop(NavigatorKey *key)
{
    CustomNavigator::setNavigatorKeyDesktop(key);
}

OverlayKey *CustomNavigatorQml::callOverlayKey() const
{
    return CustomNavigator::callOverlayKey();
}

bool CustomNavigatorQml::isCallOverlayMounted() const
{
    return CustomNavigator::isCallOverlayMounted();
}

NavigatorState *CustomNavigatorQml::navigatorState() const
{
    return CustomNavigator::of().navigatorState();
}

CustomNavigatorQml *CustomNavigatorQml::of()
{
    return this;
}

// A text such as "Page.qml" becomes a relative URL and is not resolved against the calling file
// here. An object that is not a component turns into an empty URL.
QCoro::QmlTask CustomNavigatorQml::push(const QVariant &page, const QVariantMap &properties)
{
    // QML hands a URL over as a string or a QUrl, a Component as an object.
    const QVariant source = qobject_cast<QQmlComponent *>(page.value<QObject *>()) ? page : QVariant(page.toUrl());
    return RouteCompletion::forQml(CustomNavigator::of().push(source, properties), m_engine);
}

QCoro::QmlTask CustomNavigatorQml::pushNamed(const QString &routeName, const QVariant &arguments)
{
    return RouteCompletion::forQml(CustomNavigator::of().pushNamed(routeName, arguments), m_engine);
}

void CustomNavigatorQml::pop(const QVariant &result)
{
    CustomNavigator::of().pop(result);
}

void CustomNavigatorQml::popAll()
{
    CustomNavigator::of().popAll();
}

QCoro::QmlTask CustomNavigatorQml::pushNamedAndRemoveUntil(const QJSValue &predicate)
{
    // For undefined or any other value that cannot be called, this stays an empty std::function.
    // Calling an empty one throws, so the receiver has to test it first.
    CustomNavigator::RoutePredicate keep;
    if (predicate.isCallable()) {
        // The script value and engine are captured by value, since the test may run after this
        // method has returned. Without an engine the route cannot be turned into a script value,
        // so the answer is false and the route is not accepted.
        keep = [predicate, engine = m_engine](const RouteSettings &route) {
            if (!engine) return false;
            QJSValue test = predicate;
            // The result follows JavaScript's rules for truth: 0, an empty text and undefined
            // count as false, so a predicate that forgets to return a value accepts no route.
            return test.call({engine->toScriptValue(route)}).toBool();
        };
    }
    return RouteCompletion::forQml(CustomNavigator::of().pushNamedAndRemoveUntil(keep), m_engine);
}

QCoro::QmlTask CustomNavigatorQml::showCallOverlayDialog(QQmlComponent *builder, bool barrierDismissible,
                                                         const QVariantMap &properties)
{
    // The dialog's task is wrapped like those of the pushes, so QML awaits its result in the same
    // way.
    return RouteCompletion::forQml(CustomNavigator::showCallOverlayDialog(builder, barrierDismissible, properties),
                                   m_engine);
}

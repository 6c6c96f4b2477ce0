#pragma once

#include <QCoro/QCoroQmlTask>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QVariant>
#include <QVariantMap>

class NavigatorKey;
class NavigatorState;
class OverlayKey;
class QJSEngine;
class QQmlComponent;
class QQmlEngine;

// CustomNavigator for QML, over the C++ facade of the same name:
//     CustomNavigator.of().pushNamed(AppRoutes.chat, conversation).then(result => ...)
// Pushes and dialogs answer a QCoro QmlTask whose then() gets the result.
class CustomNavigatorQml : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("core/navigation/navigator_key.h")
    Q_MOC_INCLUDE("core/navigation/navigator_state.h")
    Q_MOC_INCLUDE("core/navigation/overlay_key.h")
    Q_MOC_INCLUDE(<QQmlComponent>)
    QML_NAMED_ELEMENT(CustomNavigator)
    QML_SINGLETON
    Q_PROPERTY(NavigatorKey *navigatorKeyMobile READ navigatorKeyMobile CONSTANT)
    Q_PROPERTY(NavigatorKey *navigatorKeyDesktop READ navigatorKeyDesktop WRITE setNavigatorKeyDesktop NOTIFY
                   navigatorKeyDesktopChanged)
    Q_PROPERTY(OverlayKey *callOverlayKey READ callOverlayKey CONSTANT)
    Q_PROPERTY(bool isCallOverlayMounted READ isCallOverlayMounted NOTIFY isCallOverlayMountedChanged)
    Q_PROPERTY(NavigatorState *navigatorState READ navigatorState NOTIFY navigatorStateChanged)

public:
    static CustomNavigatorQml &instance();
    static CustomNavigatorQml *create(QQmlEngine *engine, QJSEngine *);

    NavigatorKey *navigatorKeyMobile() const;
    NavigatorKey *navigatorKeyDesktop() const;
    void setNavigatorKeyDesktop(NavigatorKey *key);
    OverlayKey *callOverlayKey() const;
    bool isCallOverlayMounted() const;
    NavigatorState *navigatorState() const;

    // The facade itself: it holds no state of its own.
    Q_INVOKABLE CustomNavigatorQml *of();
    // `page`: a Component or the URL of a QML file.
    Q_INVOKABLE QCoro::QmlTask push(const QVariant &page, const QVariantMap &properties = {});
    Q_INVOKABLE QCoro::QmlTask pushNamed(const QString &routeName, const QVariant &arguments = {});
    Q_INVOKABLE void pop(const QVariant &result = {});
    Q_INVOKABLE void popAll();
    // `predicate(route)` gets each route ({name, arguments}) from the top
    // down; a missing predicate accepts none.
    Q_INVOKABLE QCoro::QmlTask pushNamedAndRemoveUntil(const QJSValue &predicate = {});
    Q_INVOKABLE QCoro::QmlTask showCallOverlayDialog(QQmlComponent *builder, bool barrierDismissible = true,
                                                     const QVariantMap &properties = {});

signals:
    void navigatorKeyDesktopChanged();
    void isCallOverlayMountedChanged();
    void navigatorStateChanged();

private:
    CustomNavigatorQml();

    // The engine that last looked the singleton up: route predicates get
    // their arguments from it, results are handed to it while it exists.
    QPointer<QJSEngine> m_engine;
};

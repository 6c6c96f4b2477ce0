#pragma once

#include "core/routes/page_route.h"
#include "core/routes/route_settings.h"

#include <QCoroTask>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class NavigatorKey;
class QQuickItem;
class RouteCompletion;

// The state of one navigator: its routes, bottom to top, each with its page
// on a Qt Quick StackView and the result its pusher awaits. Routes are
// pushed by name through the route generator (AppRoutes.generateRoute, or
// generateRouteWithoutAnimation when `animated` is false) or as pages.
//
// Only this object changes the StackView; nothing else may push or pop on
// it. Mounted (reachable through its key) from the end of its creation,
// when its initial routes are on the stack, until it is destroyed.
class NavigatorState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_MOC_INCLUDE("core/navigation/navigator_key.h")
    Q_MOC_INCLUDE(<QQuickItem>)
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *stackView READ stackView WRITE setStackView NOTIFY stackViewChanged)
    Q_PROPERTY(NavigatorKey *navigatorKey READ navigatorKey WRITE setNavigatorKey NOTIFY navigatorKeyChanged)
    Q_PROPERTY(QString initialRoute READ initialRoute WRITE setInitialRoute NOTIFY initialRouteChanged)
    Q_PROPERTY(bool animated READ animated WRITE setAnimated NOTIFY animatedChanged)
    Q_PROPERTY(int depth READ depth NOTIFY routesChanged)
    Q_PROPERTY(QString topRouteName READ topRouteName NOTIFY routesChanged)

public:
    // A test on a route; for pushAndRemoveUntil, true keeps the route and those below it.
    using RoutePredicate = std::function<bool(const RouteSettings &route)>;

    explicit NavigatorState(QObject *parent = nullptr);
    ~NavigatorState() override;

    // The routes an initial route name expands to: "/" and then every prefix
    // of the name that ends before a slash ("/a/b" gives "/", "/a", "/a/b").
    static QStringList initialRouteNames(const QString &initialRoute);

    QQuickItem *stackView() const;
    void setStackView(QQuickItem *stackView);
    NavigatorKey *navigatorKey() const;
    void setNavigatorKey(NavigatorKey *key);
    const QString &initialRoute() const { return m_initialRoute; }
    void setInitialRoute(const QString &initialRoute);
    bool animated() const { return m_animated; }
    void setAnimated(bool animated);

    // The route this navigator's generator makes for `settings`.
    PageRoute generateRoute(const RouteSettings &settings) const;

    // Pushes at once; the task yields the value the route is popped with, or
    // none when it is removed, also when its navigator goes away.
    QCoro::Task<QVariant> push(PageRoute route);
    QCoro::Task<QVariant> pushNamed(const QString &routeName, const QVariant &arguments = {});
    // Pushes `route` and removes the routes below it down to the first one,
    // from the top, that `keep` accepts (all of them when none is accepted).
    QCoro::Task<QVariant> pushAndRemoveUntil(PageRoute route, const RoutePredicate &keep);
    QCoro::Task<QVariant> pushNamedAndRemoveUntil(const QString &routeName, const QVariant &arguments,
                                                  const RoutePredicate &keep);

    // Pushes a route in place of the top one, which is removed (its pusher gets none).
    QCoro::Task<QVariant> pushReplacementNamed(const QString &routeName, const QVariant &arguments = {});

    // True with more than one route: the first route is never popped.
    bool canPop() const { return m_routes.size() > 1; }
    // Pops the top route with `result`; nothing when the navigator cannot pop.
    void pop(const QVariant &result = {});

    int depth() const { return int(m_routes.size()); }
    QList<RouteSettings> routes() const;
    // The top route's name, read without changing anything; empty when there is no route.
    QString topRouteName() const;
    // The page of the route at `index` (0 is the bottom), or none.
    QQuickItem *pageAt(int index) const;
    // The index of the route whose page is `page`, or -1.
    int indexOfPage(const QQuickItem *page) const;

    // The navigator that drives `stackView`, or none.
    static NavigatorState *forStackView(const QQuickItem *stackView);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void stackViewChanged();
    void navigatorKeyChanged();
    void initialRouteChanged();
    void animatedChanged();
    void routesChanged();

private:
    struct Entry
    {
        RouteSettings settings;
        bool animated = true;
        QPointer<QQuickItem> page;
        std::shared_ptr<RouteCompletion> completion;
    };

    std::shared_ptr<RouteCompletion> pushEntry(const PageRoute &route, bool immediate);
    std::shared_ptr<RouteCompletion> replaceEntries(const PageRoute &route, int keepCount);
    QJSValue callStack(const QString &method, const QJSValueList &arguments) const;
    QJSValue pageSource(const RoutePage &page) const;
    int operation(const char *name) const;

    QPointer<QQuickItem> m_stackView;
    QPointer<NavigatorKey> m_key;
    QString m_initialRoute;
    bool m_animated = true;
    bool m_mounted = false;
    QList<Entry> m_routes;
};

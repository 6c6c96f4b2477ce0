/*
 * Drives a Qt Quick StackView and keeps a parallel list of routes, each with its page and the
 * completion its pusher waits on. pushEntry() adds a route and replaceEntries() swaps the upper
 * ones for a new one; both build the page, call the StackView as JavaScript and record the entry
 * only if an item came back. The StackView must be set before componentComplete(), which pushes
 * the initial routes and then attaches the key. A registry of live navigators lets forStackView()
 * find the one behind a view.
 */
#include "core/navigation/navigator_state.h"

#include "core/navigation/navigator_key.h"
#include "core/navigation/route_completion.h"
#include "core/routes/app_routes.h"
#include "core/utils/logger.h"

#include <QJSEngine>
#include <QMetaEnum>
#include <QQmlComponent>
#include <QQuickItem>

using namespace Qt::StringLiterals;

namespace {
const auto kNavigatorStateTag = u"Navigator"_s;

// Every navigator alive, so that an item can find the one whose StackView holds its page.
QList<NavigatorState *> &liveNavigators()
{
    static QList<NavigatorState *> navigators;
    return navigators;
}
} // namespace

NavigatorState::NavigatorState(QObject *parent)
    : QObject(parent)
{
    liveNavigators().append(this);
}

NavigatorState::~NavigatorState()
{
    // Leaves the registry first, so forStackView() cannot hand out a navigator in destruction
    // while the steps below notify others.
    liveNavigators().removeOne(this);
    if (m_key) m_key->detach(this);
    // Whoever still awaits a route of this navigator learns it is gone.
    for (const Entry &entry : std::as_const(m_routes))
        entry.completion->complete();
}

QStringList NavigatorState::initialRouteNames(const QString &initialRoute)
{
    // A name without a leading slash is not split: "chat" gives just "chat", and an empty name
    // gives "/".
    if (!initialRoute.startsWith(u'/')) return {initialRoute.isEmpty() ? u"/"_s : initialRoute};
    QStringList names{u"/"_s};
    const QString rest = initialRoute.mid(1);
    if (rest.isEmpty()) return names;
    QString name;
    // For "/chat/12" the rest is "chat/12", so name grows to "/chat" and then "/chat/12", three
    // routes with the root. A trailing slash counts as an empty last part: "/a/" gives "/", "/a"
    // and "/a/".
    for (const QString &part : rest.split(u'/')) {
        name += u'/' + part;
        names.append(name);
    }
    return names;
}

QQuickItem *NavigatorState::stackView() const
{
    return m_stackView;
}

void NavigatorState::setStackView(QQuickItem *stackView)
{
    if (m_stackView == stackView) return;
    if (m_mounted) {
        Logger::warning(u"A mounted navigator keeps its StackView"_s, kNavigatorStateTag);
        return;
    }
    m_stackView = stackView;
    emit stackViewChanged();
}

NavigatorKey *NavigatorState::navigatorKey() const
{
    return m_key;
}

void NavigatorState::setNavigatorKey(NavigatorKey *key)
{
    if (m_key == key) return;
    if (m_key) m_key->detach(this);
    m_key = key;
    // Before mounting the key is only stored; componentComplete() attaches it.
    if (m_key && m_mounted) m_key->attach(this);
    emit navigatorKeyChanged();
}

void NavigatorState::setInitialRoute(const QString &initialRoute)
{
    if (m_initialRoute == initialRoute) return;
    m_initialRoute = initialRoute;
    emit initialRouteChanged();
}

void NavigatorState::setAnimated(bool animated)
{
    if (m_animated == animated) return;
    m_animated = animated;
    emit animatedChanged();
}

void NavigatorState::componentComplete()
{
    if (!m_stackView) {
        Logger::warning(u"A navigator without a StackView stays unmounted"_s, kNavigatorStateTag);
        return;
    }
    // Initial routes appear at once, whatever their own transition.
    for (const QString &name : initialRouteNames(m_initialRoute)) {
        RouteSettings settings{name, {}};
        pushEntry(generateRoute(settings), true);
    }
    // From here on setStackView() refuses a change and setNavigatorKey() attaches at once. The key
    // is attached last, so whoever reaches this navigator through it finds the initial routes
    // already pushed.
    m_mounted = true;
    if (m_key) m_key->attach(this);
}

PageRoute NavigatorState::generateRoute(const RouteSettings &settings) const
{
    return m_animated ? AppRoutes::generateRoute(settings) : AppRoutes::generateRouteWithoutAnimation(settings);
}

QCoro::Task<QVariant> NavigatorState::push(PageRoute route)
{
    // The push itself runs before the task is returned; only the wait for the result is
    // asynchronous.
    return RouteCompletion::wait(pushEntry(route, !route.animated));
}

QCoro::Task<QVariant> NavigatorState::pushNamed(const QString &routeName, const QVariant &arguments)
{
    RouteSettings settings{routeName, arguments};
    return push(generateRoute(settings));
}

QCoro::Task<QVariant> NavigatorState::pushAndRemoveUntil(PageRoute route, const RoutePredicate &keep)
{
    // Counts the routes to keep, from the top down. With four routes and keep accepting the second
    // from the bottom, keepCount goes 4, 3, 2 and stops, so the two upper routes are replaced. An
    // empty keep accepts none and the count reaches 0.
    qsizetype keepCount = m_routes.size();
    while (keepCount > 0 && !(keep && keep(m_routes.at(keepCount - 1).settings)))
        --keepCount;
    // Nothing to remove: the top route was accepted or there are no routes, so a plain push does.
    if (keepCount == m_routes.size()) return push(std::move(route));
    return RouteCompletion::wait(replaceEntries(route, int(keepCount)));
}

QCoro::Task<QVariant> NavigatorState::pushNamedAndRemoveUntil(const QString &routeName, const QVariant &arguments,
                                                              const RoutePredicate &keep)
{
    RouteSettings settings{routeName, arguments};
    return pushAndRemoveUntil(generateRoute(settings), keep);
}

QCoro::Task<QVariant> NavigatorState::pushReplacementNamed(const QString &routeName, const QVariant &arguments)
{
    RouteSettings settings{routeName, arguments};
    const PageRoute route = generateRoute(settings);
    if (m_routes.isEmpty()) return push(route);
    // Keeps all but the top route: with three routes keepCount is 2 and only index 2 is replaced.
    return RouteCompletion::wait(replaceEntries(route, int(m_routes.size()) - 1));
}

void NavigatorState::pop(const QVariant &result)
{
    if (!canPop() || !m_stackView) return;
    // The entry leaves the list before the StackView pops and before the result and routesChanged
    // go out, so whoever reacts to them sees the shortened list.
    const Entry top = m_routes.takeLast();
    callStack(u"pop"_s, {QJSValue(operation(top.animated ? "PopTransition" : "Immediate"))});
    top.completion->complete(result);
    emit routesChanged();
}

QList<RouteSettings> NavigatorState::routes() const
{
    QList<RouteSettings> settings;
    settings.reserve(m_routes.size());
    for (const Entry &entry : m_routes)
        settings.append(entry.settings);
    return settings;
}

QString NavigatorState::topRouteName() const
{
    return m_routes.isEmpty() ? QString() : m_routes.last().settings.name;
}

QQuickItem *NavigatorState::pageAt(int index) const
{
    if (index < 0 || index >= m_routes.size()) return nullptr;
    return m_routes.at(index).page;
}

int NavigatorState::indexOfPage(const QQuickItem *page) const
{
    if (!page) return -1;
    for (qsizetype index = 0; index < m_routes.size(); ++index) {
        if (m_routes.at(index).page == page) return int(index);
    }
    return -1;
}

NavigatorState *NavigatorState::forStackView(const QQuickItem *stackView)
{
    if (!stackView) return nullptr;
    for (NavigatorState *navigator : std::as_const(liveNavigators())) {
        if (navigator->m_stackView == stackView) return navigator;
    }
    return nullptr;
}

std::shared_ptr<RouteCompletion> NavigatorState::pushEntry(const PageRoute &route, bool immediate)
{
    auto completion = std::make_shared<RouteCompletion>();
    if (!m_stackView) {
        completion->complete();
        return completion;
    }
    const RoutePage page = route.buildPage();
    const QJSValue pushed =
        callStack(u"push"_s, {pageSource(page), qjsEngine(m_stackView)->toScriptValue(page.properties),
                              QJSValue(operation(immediate ? "Immediate" : "PushTransition"))});
    auto *item = qobject_cast<QQuickItem *>(pushed.toQObject());
    // An error or undefined value from the StackView converts to a null item. The pusher then gets
    // none and no entry is added.
    if (!item) {
        Logger::warning(u"Could not build the page of route "_s + route.settings.name, kNavigatorStateTag);
        completion->complete();
        return completion;
    }
    m_routes.append(Entry{route.settings, route.animated, item, completion});
    emit routesChanged();
    return completion;
}

// The lowest keepCount entries stay and those from that index up give way to the new page.
// keepCount must be 0 or less than the number of routes, because the entry at that index becomes
// the StackView's target.
std::shared_ptr<RouteCompletion> NavigatorState::replaceEntries(const PageRoute &route, int keepCount)
{
    auto completion = std::make_shared<RouteCompletion>();
    if (!m_stackView) {
        completion->complete();
        return completion;
    }
    QJSEngine *engine = qjsEngine(m_stackView);
    // StackView replaces the target and everything above it; a null target replaces the whole stack.
    const QJSValue target = keepCount == 0 ? QJSValue(QJSValue::NullValue)
                                           : engine->toScriptValue(static_cast<QObject *>(m_routes.at(keepCount).page));
    const RoutePage page = route.buildPage();
    const QJSValue pushed =
        callStack(u"replace"_s, {target, pageSource(page), engine->toScriptValue(page.properties),
                                 QJSValue(operation(route.animated ? "ReplaceTransition" : "Immediate"))});
    auto *item = qobject_cast<QQuickItem *>(pushed.toQObject());
    if (!item) {
        Logger::warning(u"Could not build the page of route "_s + route.settings.name, kNavigatorStateTag);
        completion->complete();
        return completion;
    }
    // The list changes only once the new page exists, so a failed build leaves it as it was.
    // Removed entries are copied out and completed after the new route is listed, so a pusher that
    // reacts at once sees the final routes.
    const QList<Entry> removed = m_routes.mid(keepCount);
    m_routes.resize(keepCount);
    m_routes.append(Entry{route.settings, route.animated, item, completion});
    for (const Entry &entry : removed)
        entry.completion->complete();
    emit routesChanged();
    return completion;
}

QJSValue NavigatorState::callStack(const QString &method, const QJSValueList &arguments) const
{
    QJSEngine *engine = qjsEngine(m_stackView);
    if (!engine) {
        Logger::warning(u"The navigator's StackView has no QML engine"_s, kNavigatorStateTag);
        return {};
    }
    // StackView's push, pop and replace take JavaScript arguments, so they are called as JavaScript.
    const QJSValue view = engine->toScriptValue(static_cast<QObject *>(m_stackView.data()));
    // The view is passed as the JavaScript this, which the method acts on. An error is logged and
    // still returned; pushEntry() and replaceEntries() then find no item in it.
    const QJSValue result = view.property(method).callWithInstance(view, arguments);
    if (result.isError())
        Logger::warning(u"StackView."_s + method + u" failed: "_s + result.toString(), kNavigatorStateTag);
    return result;
}

QJSValue NavigatorState::pageSource(const RoutePage &page) const
{
    // StackView takes a component object or a URL string; a source that holds no component is read
    // as a URL.
    if (auto *component = qobject_cast<QQmlComponent *>(page.source.value<QObject *>()))
        return qjsEngine(m_stackView)->toScriptValue(static_cast<QObject *>(component));
    return QJSValue(page.source.toUrl().toString());
}

int NavigatorState::operation(const char *name) const
{
    // Looks the value up by name in the StackView's own meta-object, so its C++ class need not be
    // known here. m_stackView must not be null, and name must be a key of the Operation enum, such
    // as PopTransition.
    const QMetaObject *meta = m_stackView->metaObject();
    const QMetaEnum operations = meta->enumerator(meta->indexOfEnumerator("Operation"));
    return operations.keyToValue(name);
}

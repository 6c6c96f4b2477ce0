/*
 * Runs one modal view from its insertion into an overlay layer to the delivery of its result.
 * show() inserts the view, has buildContent() create the caller's content inside it, and returns a
 * task tied to a completion object. close(), dismissFromBarrier() and the attached close() lead to
 * the finished signal, which settles that completion and takes the entry off the layer.
 */
#include "core/navigation/modal_route.h"

#include "core/navigation/overlay_layer.h"
#include "core/navigation/route_completion.h"
#include "core/utils/logger.h"

#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlContext>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
const auto kModalRouteTag = u"ModalRoute"_s;
}

ModalRoute::ModalRoute(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Keyboard focus given to the route goes to its content and stays inside.
    setFlag(ItemIsFocusScope);
}

void ModalRoute::setBarrierDismissible(bool dismissible)
{
    if (m_barrierDismissible == dismissible) return;
    m_barrierDismissible = dismissible;
    emit barrierDismissibleChanged();
}

void ModalRoute::setContentSlot(QQuickItem *slot)
{
    if (m_contentSlot == slot) return;
    m_contentSlot = slot;
    emit contentSlotChanged();
}

void ModalRoute::setStretchContentWidth(bool stretch)
{
    if (m_stretchContentWidth == stretch) return;
    m_stretchContentWidth = stretch;
    emit stretchContentWidthChanged();
}

void ModalRoute::close(const QVariant &result)
{
    if (m_closed) return;
    // Set before finished goes out, so a handler that reads closed sees true and one that calls
    // close() again returns at the check.
    m_closed = true;
    emit finished(result);
}

void ModalRoute::dismissFromBarrier()
{
    if (m_barrierDismissible) close();
}

ModalRouteAttached *ModalRoute::qmlAttachedProperties(QObject *object)
{
    return new ModalRouteAttached(object);
}

bool ModalRoute::buildContent(QQmlComponent *builder, const QVariantMap &properties)
{
    if (!builder || !m_contentSlot) {
        Logger::warning(u"A modal route needs a content builder and a slot for it"_s, kModalRouteTag);
        return false;
    }
    // The builder's own context: the content sees the caller's scope.
    QQmlContext *context = builder->creationContext() ? builder->creationContext() : qmlContext(this);
    // Bindings wait for completeCreate(), so the parent, the slot and the initial properties are
    // in place when they are first evaluated.
    QObject *object = builder->beginCreate(context);
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item) {
        Logger::warning(u"The modal route's content could not be built: "_s + builder->errorString(), kModalRouteTag);
        // An object that is not a visual item still has its creation finished before it is
        // deleted, since beginCreate() must be paired with completeCreate().
        if (object) {
            builder->completeCreate();
            delete object;
        }
        return false;
    }
    // The QML garbage collector must not delete the item; as a child of the route it is deleted
    // with it.
    QJSEngine::setObjectOwnership(item, QJSEngine::CppOwnership);
    item->setParent(this);
    item->setParentItem(m_contentSlot);
    if (!properties.isEmpty()) builder->setInitialProperties(item, properties);
    builder->completeCreate();
    m_content = item;
    // Read once, here: the view must set the property before its content is built.
    if (m_stretchContentWidth) {
        fitContentWidth();
        connect(m_contentSlot, &QQuickItem::widthChanged, this, &ModalRoute::fitContentWidth);
    }
    item->setFocus(true);
    emit contentChanged();
    return true;
}

void ModalRoute::fitContentWidth()
{
    if (m_content && m_contentSlot) m_content->setWidth(m_contentSlot->width());
}

QCoro::Task<QVariant> ModalRoute::show(OverlayLayer *layer, const QUrl &viewUrl, const QVariantMap &viewProperties,
                                       QQmlComponent *builder, const QVariantMap &contentProperties)
{
    if (!layer) return RouteCompletion::none();
    QQuickItem *entry = layer->insertEntry(viewUrl, viewProperties);
    auto *route = qobject_cast<ModalRoute *>(entry);
    if (!route || !route->buildContent(builder, contentProperties)) {
        OverlayLayer::removeEntry(entry);
        return RouteCompletion::none();
    }

    auto completion = std::make_shared<RouteCompletion>();
    // This pointer is also the context of both connections, so they end when the completion is
    // destroyed.
    RouteCompletion *settle = completion.get();
    connect(route, &ModalRoute::finished, settle, [settle, route](const QVariant &result) {
        settle->complete(result);
        OverlayLayer::removeEntry(route);
    });
    // The layer went away with the route still open.
    connect(route, &QObject::destroyed, settle, [settle] { settle->complete(); });
    // buildContent() gave the content focus within this scope, so active focus passes on to it.
    route->forceActiveFocus();
    return RouteCompletion::wait(completion);
}

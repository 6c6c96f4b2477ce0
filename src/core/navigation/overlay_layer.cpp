/*
 * Creates QML views as child items of a layer, takes them off again, and finds the layers around
 * an item by walking up its visual parents. The layer also reports itself to its key, from which
 * other code can reach it, and withdraws when the key changes or the layer is destroyed.
 */
#include "core/navigation/overlay_layer.h"

#include "core/navigation/overlay_key.h"
#include "core/utils/logger.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

using namespace Qt::StringLiterals;

namespace {
const auto kOverlayLayerTag = u"OverlayLayer"_s;
}

OverlayLayer::OverlayLayer(QQuickItem *parent)
    : QQuickItem(parent)
{
}

OverlayLayer::~OverlayLayer()
{
    if (m_key) m_key->detach(this);
}

OverlayKey *OverlayLayer::overlayKey() const
{
    return m_key;
}

void OverlayLayer::setOverlayKey(OverlayKey *key)
{
    if (m_key == key) return;
    if (m_key) m_key->detach(this);
    m_key = key;
    // Before completion the key is just stored, and componentComplete attaches it.
    if (m_key && isComponentComplete()) m_key->attach(this);
    emit overlayKeyChanged();
}

void OverlayLayer::componentComplete()
{
    QQuickItem::componentComplete();
    if (m_key) m_key->attach(this);
}

QQuickItem *OverlayLayer::insertEntry(const QUrl &source, const QVariantMap &properties)
{
    QQmlEngine *engine = qmlEngine(this);
    if (!engine) {
        Logger::warning(u"Cannot show "_s + source.toString() + u": the layer has no QML engine"_s, kOverlayLayerTag);
        return nullptr;
    }
    QQmlComponent component(engine, source);
    QQmlContext *context = qmlContext(this) ? qmlContext(this) : engine->rootContext();
    QObject *object = component.beginCreate(context);
    auto *entry = qobject_cast<QQuickItem *>(object);
    if (!entry) {
        Logger::warning(u"Cannot show "_s + source.toString() + u": "_s + component.errorString(), kOverlayLayerTag);
        // A root object that is not a QQuickItem still exists here and has to be freed; after a
        // failed load this deletes null, which does nothing.
        delete object;
        return nullptr;
    }
    // Parent first, so the entry's bindings to its parent hold from the start.
    QJSEngine::setObjectOwnership(entry, QJSEngine::CppOwnership);
    entry->setParent(this);
    entry->setParentItem(this);
    // Initial properties have to be set between beginCreate and completeCreate.
    if (!properties.isEmpty()) component.setInitialProperties(entry, properties);
    component.completeCreate();
    return entry;
}

void OverlayLayer::removeEntry(QQuickItem *entry)
{
    if (!entry) return;
    // The layer stays the QObject parent, so it still frees the entry if it is destroyed before
    // the deferred delete runs.
    entry->setVisible(false);
    entry->setParentItem(nullptr);
    // Later: the entry may be removed from one of its own handlers.
    entry->deleteLater();
}

OverlayLayer *OverlayLayer::nearest(QQuickItem *item)
{
    for (QQuickItem *it = item; it; it = it->parentItem()) {
        if (auto *layer = qobject_cast<OverlayLayer *>(it)) return layer;
    }
    return nullptr;
}

OverlayLayer *OverlayLayer::outermost(QQuickItem *item)
{
    OverlayLayer *found = nullptr;
    for (QQuickItem *it = item; it; it = it->parentItem()) {
        // Each hit overwrites the last: for an item in layer B inside layer A, this gives A and
        // nearest gives B.
        if (auto *layer = qobject_cast<OverlayLayer *>(it)) found = layer;
    }
    return found;
}

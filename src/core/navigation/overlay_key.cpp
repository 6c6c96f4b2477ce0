/*
 * Holds a guarded pointer to the layer last attached, and signals when attach or detach changes
 * it.
 */
#include "core/navigation/overlay_key.h"

#include "core/navigation/overlay_layer.h"
#include "core/utils/logger.h"

using namespace Qt::StringLiterals;

OverlayLayer *OverlayKey::currentLayer() const
{
    return m_layer;
}

void OverlayKey::attach(OverlayLayer *layer)
{
    if (m_layer == layer) return;
    if (m_layer) Logger::warning(u"An overlay key is carried by two layers; the newer one takes it"_s, u"Navigator"_s);
    m_layer = layer;
    emit currentLayerChanged();
}

void OverlayKey::detach(OverlayLayer *layer)
{
    // A layer that a newer one has already replaced must not clear its successor.
    if (m_layer != layer) return;
    m_layer = nullptr;
    emit currentLayerChanged();
}

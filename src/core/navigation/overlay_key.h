#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class OverlayLayer;

// Names one overlay layer (the call overlay layer of the root view). While
// the layer that carries this key is mounted the key leads to it.
class OverlayKey : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("core/navigation/overlay_layer.h")
    QML_ELEMENT
    Q_PROPERTY(OverlayLayer *currentLayer READ currentLayer NOTIFY currentLayerChanged)

public:
    using QObject::QObject;

    OverlayLayer *currentLayer() const;

    void attach(OverlayLayer *layer);
    void detach(OverlayLayer *layer);

signals:
    void currentLayerChanged();

private:
    QPointer<OverlayLayer> m_layer;
};

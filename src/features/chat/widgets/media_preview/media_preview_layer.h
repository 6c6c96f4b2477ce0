#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class OverlayKey;
class QJSEngine;
class QQmlEngine;

// The key of the root view's gallery layer, for QML: the root view mounts
//     OverlayLayer { overlayKey: MediaPreviewLayer.overlayKey }
// above its navigator and below the call layer; MediaPreviewLauncher shows
// its gallery there.
class MediaPreviewLayer : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("core/navigation/overlay_key.h")
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(OverlayKey *overlayKey READ overlayKey CONSTANT)

public:
    static MediaPreviewLayer *create(QQmlEngine *engine, QJSEngine *);

    OverlayKey *overlayKey() const;

private:
    using QObject::QObject;
};

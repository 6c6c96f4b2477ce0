/*
 * Hands QML one static instance kept under C++ ownership, so the engine never deletes it, and
 * forwards the key that MediaPreviewLauncher holds.
 */
#include "features/chat/widgets/media_preview/media_preview_layer.h"

#include "core/navigation/overlay_key.h"
#include "features/chat/widgets/media_preview/media_preview_launcher.h"

#include <QQmlEngine>

MediaPreviewLayer *MediaPreviewLayer::create(QQmlEngine *, QJSEngine *)
{
    static MediaPreviewLayer layer;
    QQmlEngine::setObjectOwnership(&layer, QQmlEngine::CppOwnership);
    return &layer;
}

OverlayKey *MediaPreviewLayer::overlayKey() const
{
    return MediaPreviewLauncher::overlayKey();
}

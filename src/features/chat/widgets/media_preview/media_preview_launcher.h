#pragma once

#include "core/models/cloud_file_model.h"
#include "core/models/message_model.h"

#include <QList>
#include <QUrl>
#include <QVariantMap>

class QQuickItem;

// The one way into the media gallery: it shows MediaPreviewPage as the top
// entry of the root navigator's overlay layer (above every page and the
// detail panel, so routes may come and go under it), one gallery at a time:
// a new one replaces the one shown without running its close. The gallery
// floats: it can shrink to a medium window and a bubble over the main window.
// When it shrinks to the bubble or closes, the keyboard goes back to what had
// it (the chat input when that was nothing that takes keys); its close takes
// its entry down.
// Nothing opens for an empty list; a warning and nothing while the root
// navigator is not mounted.
namespace MediaPreviewLauncher {
// The gallery over `messages`, showing the one at `initialIndex` first.
void openMessages(QQuickItem *context, const QList<MessageModel> &messages, int initialIndex = 0);
// The gallery over cloud-drive entries, from the one at `initialIndex`
// (passed on as given).
void openCloudFiles(QQuickItem *context, const QList<CloudFileModel> &files, int initialIndex);
// The page's properties for that gallery: "source" "cloud", "cloudFiles"
// (CloudFileModel values), "initialIndex", "currentUserId" and
// "cacheThreshold" (megabytes; null without a user or settings) of the user
// signed in where `context` stands, "floatingMode" and "showCloseButton" true.
QVariantMap cloudGalleryProperties(QQuickItem *context, const QList<CloudFileModel> &files, int initialIndex);
// The gallery shown now, or none. Its "mediaPreviewArguments" property holds
// the properties it was opened with.
QQuickItem *activeOverlayEntry();
QUrl pageUrl();
} // namespace MediaPreviewLauncher

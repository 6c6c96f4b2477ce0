#pragma once

#include "core/models/cloud_file_model.h"
#include "core/models/message_model.h"

#include <QList>
#include <QUrl>
#include <QVariantMap>

class OverlayKey;
class QQuickItem;
struct MediaPreviewWindowArguments;

// The one way into the media gallery: it shows MediaPreviewPage as the entry
// of the root view's gallery layer (above the navigators, the wide layout's
// detail panel included, so routes may come and go under it; below the call
// layer and the watermark), one gallery at a time: a new one replaces the
// one shown without running its close. The gallery floats: it can shrink to
// a medium window and a bubble over the main window. When it shrinks to the
// bubble or closes, the keyboard goes back to what had it (the chat input
// when that was nothing that takes keys); its close takes its entry down.
// Nothing opens for an empty list; a warning and nothing while the gallery
// layer is not mounted.
namespace MediaPreviewLauncher {
// The gallery over `messages`, showing the one at `initialIndex` first.
void openMessages(QQuickItem *context, const QList<MessageModel> &messages, int initialIndex = 0);
// The gallery over cloud-drive entries, from the one at `initialIndex`.
void openCloudFiles(QQuickItem *context, const QList<CloudFileModel> &files, int initialIndex);

// The common path of both: nothing for two empty lists; else the arguments
// with the id and cache threshold of the user signed in where `context`
// stands (none without a user, no threshold without settings; the gallery
// takes its own default then), `initialIndex` as given (the page clamps it).
void open(QQuickItem *context, int initialIndex, const QString &source, const QList<MessageModel> &messages = {},
          const QList<CloudFileModel> &cloudFiles = {});
// Shows the gallery for `arguments` on the gallery layer, in place of the one
// shown, floating and with a close button.
void openAsFloatingOverlay(QQuickItem *context, const MediaPreviewWindowArguments &arguments);

// The page's properties for `arguments`: "source", "messages" and
// "cloudFiles" (model values), "initialIndex", "currentUserId" ("" for none),
// "cacheThreshold" (megabytes, null for none), "floatingMode" and
// "showCloseButton" true.
QVariantMap pageProperties(const MediaPreviewWindowArguments &arguments);

// The gallery shown now, or none. Its "mediaPreviewArguments" property holds
// the properties it was opened with.
QQuickItem *activeOverlayEntry();
// The key the root view's gallery layer carries.
OverlayKey *overlayKey();
QUrl pageUrl();
} // namespace MediaPreviewLauncher

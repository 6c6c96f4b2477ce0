#pragma once

#include "core/models/cloud_file_model.h"
#include "core/models/message_model.h"

#include <QList>
#include <QUrl>
#include <QVariantMap>

class QQuickItem;

// Opens the media of messages for viewing, from any view context.
namespace MediaPreviewLauncher {
// A page over `messages`, showing the one at `initialIndex` first: a
// picture as itself, other media by kind and file name.
void openMessages(QQuickItem *context, const QList<MessageModel> &messages, int initialIndex = 0);
QUrl pageUrl();

// The gallery over cloud-drive entries, from the one at `initialIndex`
// (passed on as given), as the top entry of the root navigator's overlay
// layer: above every page and the detail panel, so the drive may pop its
// routes under it. It replaces a gallery opened here before; its close
// takes it down. Nothing for an empty list; a warning and nothing while the
// root navigator is not mounted.
void openCloudFiles(QQuickItem *context, const QList<CloudFileModel> &files, int initialIndex);
// The page's properties for that gallery: "source" "cloud", "cloudFiles"
// (CloudFileModel values), "initialIndex", "currentUserId" and
// "cacheThreshold" (megabytes; null without a user or settings) of the user
// signed in where `context` stands, "floatingMode" and "showCloseButton" true.
QVariantMap cloudGalleryProperties(QQuickItem *context, const QList<CloudFileModel> &files, int initialIndex);
// The gallery that openCloudFiles shows now, or none.
QQuickItem *activeOverlayEntry();
} // namespace MediaPreviewLauncher

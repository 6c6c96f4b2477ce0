#pragma once

#include "core/models/message_model.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantList>

class QQuickItem;

// The one way into the media gallery: it shows MediaPreviewPage as a layer
// over the root navigator's pages, one gallery at a time (a new one replaces
// the one shown), with a close button; the gallery's close takes the layer down.
namespace MediaPreviewLauncher {
// The gallery over `messages`, showing the one at `initialIndex` first.
void openMessages(QQuickItem *context, const QList<MessageModel> &messages, int initialIndex = 0);
// The common road: `source` "message" with MessageModel values, or "cloud"
// with CloudFileModel values. Nothing happens when both lists are empty.
void open(QQuickItem *context, int initialIndex, const QString &source, const QVariantList &messages,
          const QVariantList &cloudFiles = {});
// The gallery layer shown now, or none.
QQuickItem *activeOverlayEntry();
QUrl pageUrl();
} // namespace MediaPreviewLauncher

#pragma once

#include "core/models/message_model.h"

#include <QList>
#include <QUrl>

class QQuickItem;

// Opens the media of messages for viewing, from any view context.
namespace MediaPreviewLauncher {
// A page over `messages`, showing the one at `initialIndex` first: a
// picture as itself, other media by kind and file name.
void openMessages(QQuickItem *context, const QList<MessageModel> &messages, int initialIndex = 0);
QUrl pageUrl();
} // namespace MediaPreviewLauncher

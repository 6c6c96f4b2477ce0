#pragma once

#include "core/services/file_opener.h"

#include <QString>

#include <functional>

class QQuickItem;

// How a message view hears its download: both calls are made only while the
// view still shows the message, since a list reuses its views.
struct MessageDownloadView
{
    std::function<void(bool downloading, double fraction)> setDownload;
    std::function<void()> markCached;
};

// The download dialog's callbacks of a message's file: the progress goes to
// the chat store under `messageId`, even once the view is gone but never into
// the store of a later sign-in, and to `view`; a finished download tells every
// view of the file to look at the cache again.
FileOpener::DownloadDialogCallbacks messageDownloadCallbacks(const QQuickItem *context, const QString &messageId,
                                                             MessageDownloadView view);

/*
 * Builds the four callbacks that carry a file download's progress to the chat store and to the
 * message's view. The callbacks share a `store` function that looks the chat provider up at call
 * time, and none of them keeps `context`. Start and progress write a percentage under the message
 * id, while success and failure remove it.
 */
#include "features/chat/widgets/message_types/message_download_callbacks.h"

#include "core/providers/app_providers.h"
#include "features/chat/chat_provider.h"

#include <QPointer>

#include <cmath>

FileOpener::DownloadDialogCallbacks messageDownloadCallbacks(const QQuickItem *context, const QString &messageId,
                                                             MessageDownloadView view)
{
    AppProviders *providers = AppProviders::of(context);
    const QPointer<ChatProvider> chat = providers ? providers->chat() : nullptr;
    const quint64 generation = chat ? chat->generation() : 0;
    // Gives null once the provider is destroyed or its generation differs from the one read here;
    // the store updates are then skipped, but the view is still told.
    const std::function<ChatProvider *()> store = [chat, generation]() -> ChatProvider * {
        return chat && chat->generation() == generation ? chat.data() : nullptr;
    };

    FileOpener::DownloadDialogCallbacks callbacks;
    callbacks.onDownloadStart = [store, view, messageId] {
        if (ChatProvider *provider = store()) provider->updateDownloadProgress(messageId, 0);
        view.setDownload(true, 0);
    };
    callbacks.onProgress = [store, view, messageId](double fraction) {
        // The store takes whole percents and the view the raw fraction: 0.456 is stored as 46.
        if (ChatProvider *provider = store())
            provider->updateDownloadProgress(messageId, int(std::lround(fraction * 100)));
        view.setDownload(true, fraction);
    };
    callbacks.onDownloaded = [store, view, messageId] {
        if (ChatProvider *provider = store()) provider->clearDownloadProgress(messageId);
        view.markCached();
        view.setDownload(false, 0);
        // Comes after markCached().
        if (ChatProvider *provider = store()) provider->notifyCacheStatusChanged();
    };
    callbacks.onDownloadFailed = [store, view, messageId] {
        if (ChatProvider *provider = store()) provider->clearDownloadProgress(messageId);
        view.setDownload(false, 0);
    };
    return callbacks;
}

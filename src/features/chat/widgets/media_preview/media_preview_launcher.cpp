#include "features/chat/widgets/media_preview/media_preview_launcher.h"

#include "core/navigation/overlay_key.h"
#include "core/navigation/overlay_layer.h"
#include "core/providers/app_providers.h"
#include "core/utils/logger.h"
#include "features/auth/auth_provider.h"
#include "features/chat/chat_page_controller.h"
#include "features/chat/widgets/media_preview/media_preview_controller.h"
#include "features/chat/widgets/media_preview/media_preview_focus_return.h"
#include "features/media_preview/media_preview_window_arguments.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantList>

using namespace Qt::StringLiterals;

namespace {
const auto kMediaPreviewLauncherTag = u"MediaPreviewLauncher"_s;

// The gallery inserted last, until it closes.
QPointer<QQuickItem> &mediaPreviewActiveEntry()
{
    static QPointer<QQuickItem> entry;
    return entry;
}

// The input field of the chat page `context` stands on (the page's
// controller, or an item inside the page), if any.
QQuickItem *mediaPreviewChatInputNear(QQuickItem *context)
{
    for (QQuickItem *item = context; item; item = item->parentItem()) {
        if (auto *controller = qobject_cast<ChatPageController *>(item)) return controller->textField();
        for (QQuickItem *child : item->childItems())
            if (auto *controller = qobject_cast<ChatPageController *>(child)) return controller->textField();
    }
    return nullptr;
}
} // namespace

namespace MediaPreviewLauncher {

void openAsFloatingOverlay(QQuickItem *context, const MediaPreviewWindowArguments &arguments)
{
    OverlayLayer *layer = overlayKey()->currentLayer();
    if (!layer) {
        Logger::warning(u"根 Overlay 未就绪，无法展示媒体预览悬浮窗"_s, kMediaPreviewLauncherTag);
        return;
    }
    const QVariantMap properties = pageProperties(arguments);
    // One gallery at a time: the one shown goes without its close being run.
    if (QQuickItem *shown = std::exchange(mediaPreviewActiveEntry(), nullptr).data()) OverlayLayer::removeEntry(shown);

    // What holds the keys now, before the gallery takes them.
    auto focusReturn = std::make_unique<MediaPreviewFocusReturn>(layer->window(), mediaPreviewChatInputNear(context));
    QQuickItem *entry = layer->insertEntry(pageUrl(), properties);
    if (!entry) return;
    // What the gallery was opened with, readable whatever the page makes of it.
    entry->setProperty("mediaPreviewArguments", properties);
    mediaPreviewActiveEntry() = entry;
    auto *controller = entry->findChild<MediaPreviewController *>();
    MediaPreviewFocusReturn *keys = focusReturn.release();
    keys->follow(entry, controller);
    if (controller) {
        QObject::connect(controller, &MediaPreviewController::closeRequested, entry, [entry, keys] {
            if (mediaPreviewActiveEntry() == entry) mediaPreviewActiveEntry() = nullptr;
            keys->giveBackOnClose();
            OverlayLayer::removeEntry(entry);
        });
    }
}

QUrl pageUrl()
{
    return QUrl(u"qrc:/Brevant/features/chat/widgets/media_preview/MediaPreviewPage.qml"_s);
}

OverlayKey *overlayKey()
{
    static OverlayKey key;
    return &key;
}

QQuickItem *activeOverlayEntry()
{
    return mediaPreviewActiveEntry();
}

QVariantMap pageProperties(const MediaPreviewWindowArguments &arguments)
{
    QVariantMap properties = arguments.pageProperties();
    properties.insert(u"floatingMode"_s, true);
    properties.insert(u"showCloseButton"_s, true);
    return properties;
}

void open(QQuickItem *context, int initialIndex, const QString &source, const QList<MessageModel> &messages,
          const QList<CloudFileModel> &cloudFiles)
{
    if (messages.isEmpty() && cloudFiles.isEmpty()) return;
    // The user's own media may be shown from their local copies; the
    // threshold decides what is cached.
    AppProviders *providers = context ? AppProviders::of(context) : nullptr;
    const AuthProvider *auth = providers ? providers->auth() : nullptr;
    const std::optional<UserModel> user = auth ? auth->currentUser() : std::nullopt;
    MediaPreviewWindowArguments arguments;
    arguments.source = source;
    arguments.messages = messages;
    arguments.cloudFiles = cloudFiles;
    arguments.initialIndex = initialIndex;
    if (user) arguments.currentUserId = user->objectId;
    if (user && user->settings) arguments.cacheThreshold = user->settings->cacheThreshold;
    openAsFloatingOverlay(context, arguments);
}

void openMessages(QQuickItem *context, const QList<MessageModel> &messages, int initialIndex)
{
    open(context, initialIndex, u"message"_s, messages);
}

void openCloudFiles(QQuickItem *context, const QList<CloudFileModel> &files, int initialIndex)
{
    open(context, initialIndex, u"cloud"_s, {}, files);
}

} // namespace MediaPreviewLauncher

#include "features/chat/widgets/media_preview/media_preview_launcher.h"

#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_key.h"
#include "core/navigation/navigator_state.h"
#include "core/navigation/overlay_layer.h"
#include "core/providers/app_providers.h"
#include "core/utils/logger.h"
#include "features/auth/auth_provider.h"
#include "features/chat/chat_page_controller.h"
#include "features/chat/widgets/media_preview/media_preview_controller.h"
#include "features/chat/widgets/media_preview/media_preview_focus_return.h"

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

// The signed-in user where `context` stands: the id ("" for nobody) and the
// cache threshold in megabytes (null without a user or settings; the
// gallery then takes its own default).
std::pair<QString, QVariant> mediaPreviewUserOf(QQuickItem *context)
{
    AppProviders *providers = context ? AppProviders::of(context) : nullptr;
    const AuthProvider *auth = providers ? providers->auth() : nullptr;
    const std::optional<UserModel> user = auth ? auth->currentUser() : std::nullopt;
    return {user ? user->objectId : QString(),
            user && user->settings ? QVariant(user->settings->cacheThreshold) : QVariant()};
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

// Shows the gallery page with `arguments` as the root overlay's top entry,
// opened from `context`.
void showMediaPreviewGallery(QQuickItem *context, const QVariantMap &arguments)
{
    NavigatorKey *key = CustomNavigator::navigatorKeyMobile();
    NavigatorState *root = key ? key->currentState() : nullptr;
    OverlayLayer *layer = root && root->stackView() ? OverlayLayer::nearest(root->stackView()) : nullptr;
    if (!layer) {
        Logger::warning(u"根 Overlay 未就绪，无法展示媒体预览悬浮窗"_s, kMediaPreviewLauncherTag);
        return;
    }
    // One gallery at a time: the one shown goes without its close being run.
    if (QQuickItem *shown = std::exchange(mediaPreviewActiveEntry(), nullptr).data()) OverlayLayer::removeEntry(shown);

    // What holds the keys now, before the gallery takes them.
    auto focusReturn = std::make_unique<MediaPreviewFocusReturn>(layer->window(), mediaPreviewChatInputNear(context));
    QQuickItem *entry = layer->insertEntry(MediaPreviewLauncher::pageUrl(), arguments);
    if (!entry) return;
    // What the gallery was opened with, readable whatever the page makes of it.
    entry->setProperty("mediaPreviewArguments", arguments);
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
} // namespace

namespace MediaPreviewLauncher {

QUrl pageUrl()
{
    return QUrl(u"qrc:/Brevant/features/chat/widgets/media_preview/MediaPreviewPage.qml"_s);
}

QQuickItem *activeOverlayEntry()
{
    return mediaPreviewActiveEntry();
}

void openMessages(QQuickItem *context, const QList<MessageModel> &messages, int initialIndex)
{
    if (messages.isEmpty()) return;
    QVariantList values;
    for (const MessageModel &message : messages)
        values.append(QVariant::fromValue(message));
    // The user's own media may be shown from their local copies.
    const auto [currentUserId, cacheThreshold] = mediaPreviewUserOf(context);
    showMediaPreviewGallery(context, {{u"source"_s, u"message"_s},
                                      {u"messages"_s, values},
                                      {u"initialIndex"_s, initialIndex},
                                      {u"currentUserId"_s, currentUserId},
                                      {u"cacheThreshold"_s, cacheThreshold},
                                      {u"floatingMode"_s, true},
                                      {u"showCloseButton"_s, true}});
}

QVariantMap cloudGalleryProperties(QQuickItem *context, const QList<CloudFileModel> &files, int initialIndex)
{
    QVariantList values;
    for (const CloudFileModel &file : files)
        values.append(QVariant::fromValue(file));
    const auto [currentUserId, cacheThreshold] = mediaPreviewUserOf(context);
    return {{u"source"_s, u"cloud"_s},
            {u"cloudFiles"_s, values},
            {u"initialIndex"_s, initialIndex},
            {u"currentUserId"_s, currentUserId},
            {u"cacheThreshold"_s, cacheThreshold},
            {u"floatingMode"_s, true},
            {u"showCloseButton"_s, true}};
}

void openCloudFiles(QQuickItem *context, const QList<CloudFileModel> &files, int initialIndex)
{
    if (files.isEmpty()) return;
    showMediaPreviewGallery(context, cloudGalleryProperties(context, files, initialIndex));
}

} // namespace MediaPreviewLauncher

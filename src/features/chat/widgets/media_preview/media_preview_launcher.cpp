#include "features/chat/widgets/media_preview/media_preview_launcher.h"

#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_key.h"
#include "core/navigation/navigator_state.h"
#include "core/navigation/overlay_layer.h"
#include "core/providers/app_providers.h"
#include "core/utils/logger.h"
#include "features/auth/auth_provider.h"
#include "features/chat/widgets/media_preview/media_preview_controller.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

namespace {
const auto kMediaPreviewLauncherTag = u"MediaPreviewLauncher"_s;

// The gallery inserted last, until it closes.
QPointer<QQuickItem> &mediaPreviewActiveEntry()
{
    static QPointer<QQuickItem> entry;
    return entry;
}

// The overlay of the root navigator: above every page and the detail panel,
// below the call layer and the watermark.
OverlayLayer *mediaPreviewRootOverlay()
{
    NavigatorKey *key = CustomNavigator::navigatorKeyMobile();
    NavigatorState *state = key ? key->currentState() : nullptr;
    return state && state->stackView() ? OverlayLayer::nearest(state->stackView()) : nullptr;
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
    QVariantList values;
    for (const MessageModel &message : messages)
        values.append(QVariant::fromValue(message));
    open(context, initialIndex, u"message"_s, values);
}

void open(QQuickItem *context, int initialIndex, const QString &source, const QVariantList &messages,
          const QVariantList &cloudFiles)
{
    if (messages.isEmpty() && cloudFiles.isEmpty()) return;

    // The signed-in user's own media may be shown from their local copies.
    AppProviders *providers = context ? AppProviders::of(context) : nullptr;
    const AuthProvider *auth = providers ? providers->auth() : nullptr;
    const std::optional<UserModel> &user = auth ? auth->currentUser() : std::optional<UserModel>();
    const QString currentUserId = user ? user->objectId : QString();
    const QVariant cacheThreshold = user && user->settings ? QVariant(user->settings->cacheThreshold) : QVariant();

    OverlayLayer *overlay = mediaPreviewRootOverlay();
    if (!overlay) {
        Logger::warning(u"根 Overlay 未就绪，无法展示媒体预览悬浮窗"_s, kMediaPreviewLauncherTag);
        return;
    }
    // One gallery at a time: the one shown goes without running its close.
    if (QQuickItem *shown = mediaPreviewActiveEntry()) OverlayLayer::removeEntry(shown);

    QQuickWindow *window = overlay->window();
    const QPointer<QQuickItem> focusBefore = window ? window->activeFocusItem() : nullptr;
    QQuickItem *entry = overlay->insertEntry(pageUrl(), {
                                                            {u"source"_s, source},
                                                            {u"messages"_s, messages},
                                                            {u"cloudFiles"_s, cloudFiles},
                                                            {u"initialIndex"_s, initialIndex},
                                                            {u"currentUserId"_s, currentUserId},
                                                            {u"cacheThreshold"_s, cacheThreshold},
                                                            {u"floatingMode"_s, false},
                                                            {u"showCloseButton"_s, true},
                                                        });
    if (!entry) return;
    mediaPreviewActiveEntry() = entry;
    if (auto *controller = entry->findChild<MediaPreviewController *>()) {
        QObject::connect(controller, &MediaPreviewController::closeRequested, entry, [entry, focusBefore] {
            if (mediaPreviewActiveEntry() == entry) mediaPreviewActiveEntry() = nullptr;
            OverlayLayer::removeEntry(entry);
            // The keys go back where they were before the gallery took them.
            if (focusBefore) focusBefore->forceActiveFocus();
        });
    }
}

} // namespace MediaPreviewLauncher

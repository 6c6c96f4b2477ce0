#include "features/chat/widgets/media_preview/media_preview_launcher.h"

#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_key.h"
#include "core/navigation/navigator_state.h"
#include "core/navigation/overlay_layer.h"
#include "core/providers/app_providers.h"
#include "features/auth/auth_provider.h"
#include "core/utils/logger.h"

#include <QMetaMethod>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>

using namespace Qt::StringLiterals;

namespace MediaPreviewLauncher {

QUrl pageUrl()
{
    return QUrl(u"qrc:/Brevant/features/chat/widgets/media_preview/MediaPreviewPage.qml"_s);
}

void openMessages(QQuickItem *context, const QList<MessageModel> &messages, int initialIndex)
{
    if (!context || messages.isEmpty()) return;
    QVariantList values;
    for (const MessageModel &message : messages)
        values.append(QVariant::fromValue(message));
    // The user's own pictures may be shown from their local copies.
    AppProviders *providers = AppProviders::of(context);
    const AuthProvider *auth = providers ? providers->auth() : nullptr;
    const QString currentUserId = auth && auth->currentUser() ? auth->currentUser()->objectId : QString();
    const QVariantMap properties{{u"messages"_s, values},
                                 {u"initialIndex"_s, std::clamp(initialIndex, 0, int(messages.size()) - 1)},
                                 {u"currentUserId"_s, currentUserId}};
    QCoro::connect(CustomNavigator::of().push(QVariant(pageUrl()), properties), context, [](const QVariant &) {});
}

namespace {
// The gallery the cloud drive opened last, while it is shown.
QPointer<QQuickItem> g_activeCloudGallery;
} // namespace

QQuickItem *activeOverlayEntry()
{
    return g_activeCloudGallery;
}

QVariantMap cloudGalleryProperties(QQuickItem *context, const QList<CloudFileModel> &files, int initialIndex)
{
    QVariantList values;
    for (const CloudFileModel &file : files)
        values.append(QVariant::fromValue(file));
    AppProviders *providers = context ? AppProviders::of(context) : nullptr;
    const AuthProvider *auth = providers ? providers->auth() : nullptr;
    const std::optional<UserModel> user = auth ? auth->currentUser() : std::nullopt;
    // Without a user or settings the gallery takes its own default threshold.
    const QVariant cacheThreshold = user && user->settings ? QVariant(user->settings->cacheThreshold) : QVariant();
    return {{u"source"_s, u"cloud"_s},
            {u"cloudFiles"_s, values},
            {u"initialIndex"_s, initialIndex},
            {u"currentUserId"_s, user ? user->objectId : QString()},
            {u"cacheThreshold"_s, cacheThreshold},
            {u"floatingMode"_s, true},
            {u"showCloseButton"_s, true}};
}

void openCloudFiles(QQuickItem *context, const QList<CloudFileModel> &files, int initialIndex)
{
    if (files.isEmpty()) return;
    NavigatorState *root = CustomNavigator::navigatorKeyMobile()->currentState();
    OverlayLayer *layer = root && root->stackView() ? OverlayLayer::nearest(root->stackView()) : nullptr;
    if (!layer) {
        Logger::warning(u"根 Overlay 未就绪，无法展示媒体预览悬浮窗"_s, u"MediaPreviewLauncher"_s);
        return;
    }
    // One gallery at a time: the older one goes without its close being run.
    if (QQuickItem *previous = std::exchange(g_activeCloudGallery, nullptr).data()) OverlayLayer::removeEntry(previous);

    const QVariantMap arguments = cloudGalleryProperties(context, files, initialIndex);
    QQuickItem *entry = layer->insertEntry(pageUrl(), arguments);
    if (!entry) return;
    // What the gallery was opened with, readable whatever the page makes of it.
    entry->setProperty("mediaPreviewArguments", arguments);
    // The gallery covers the whole layer, as the layer's size changes too.
    entry->setSize(layer->size());
    QObject::connect(layer, &QQuickItem::widthChanged, entry, [entry, layer] { entry->setWidth(layer->width()); });
    QObject::connect(layer, &QQuickItem::heightChanged, entry, [entry, layer] { entry->setHeight(layer->height()); });
    g_activeCloudGallery = entry;
    // The page's close (its onClose) takes its entry down, which clears the
    // reference above with it.
    const QMetaObject *page = entry->metaObject();
    const int deleteLater = page->indexOfSlot("deleteLater()");
    for (const char *signal : {"close()", "closeRequested()"}) {
        if (const int index = page->indexOfSignal(signal); index >= 0) {
            QObject::connect(entry, page->method(index), entry, page->method(deleteLater));
            break;
        }
    }
}

} // namespace MediaPreviewLauncher

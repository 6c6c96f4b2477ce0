#include "features/chat/widgets/fullscreen_message_viewer_text.h"

#include "core/models/message_model.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/providers/app_providers.h"
#include "core/routes/page_route.h"
#include "core/services/file_manager.h"
#include "core/utils/logger.h"
#include "features/chat/chat_provider.h"
#include "features/chat/widgets/fullscreen_message_markdown.h"
#include "shared/widgets/image_sources.h"

#include <QCoroCore>
#include <QJSEngine>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
const auto kFullscreenViewerPage = u"qrc:/Brevant/features/chat/widgets/FullscreenMessageViewer.qml"_s;
FileManager *g_viewerFileManager = nullptr;
} // namespace

FullscreenMessageViewerText::FullscreenMessageViewerText()
{
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
}

FullscreenMessageViewerText *FullscreenMessageViewerText::create(QQmlEngine *, QJSEngine *)
{
    static FullscreenMessageViewerText text;
    return &text;
}

void FullscreenMessageViewerText::setFileManagerForTesting(FileManager *fileManager)
{
    g_viewerFileManager = fileManager;
}

FileManager &FullscreenMessageViewerText::fileManager()
{
    return g_viewerFileManager ? *g_viewerFileManager : FileManager::instance();
}

QString FullscreenMessageViewerText::pictureAddress(const QString &name)
{
    // Every address becomes one on the server (or the web); none names a file of this machine.
    return ImageSources::instance().resolve(name);
}

QString FullscreenMessageViewerText::pictureSource(const QString &name)
{
    // Only the cache's copy is shown: the text view does not load the address itself (it would
    // load it a second time, and draws a picture that arrives late only once laid out anew).
    const QString address = pictureAddress(name);
    const std::optional<QString> cached = address.isEmpty() ? std::nullopt : fileManager().getCachedFilePath(address);
    return cached ? QUrl::fromLocalFile(*cached).toString() : QString();
}

QString FullscreenMessageViewerText::htmlFor(const QVariant &message, const QColor &textColor,
                                             const QColor &secondaryColor, const QColor &codeBackground) const
{
    if (message.metaType() != QMetaType::fromType<MessageModel>()) return {};
    const FullscreenMessageMarkdown::Style style{textColor, secondaryColor, codeBackground};
    return FullscreenMessageMarkdown::styledHtml(
        FullscreenMessageMarkdown::markdownFor(message.value<MessageModel>().content), style, &pictureSource);
}

void FullscreenMessageViewerText::fetchPictures(QQuickItem *page, const QVariant &message)
{
    if (!page || message.metaType() != QMetaType::fromType<MessageModel>()) return;
    const QStringList names = FullscreenMessageMarkdown::imageNames(
        FullscreenMessageMarkdown::markdownFor(message.value<MessageModel>().content));
    if (names.isEmpty()) return;
    QCoro::connect(fetchPicturesOf(page, names), page, [] {});
}

QCoro::Task<> FullscreenMessageViewerText::fetchPicturesOf(QPointer<QQuickItem> page, QStringList names)
{
    for (const QString &name : std::as_const(names)) {
        const QString source = pictureAddress(name);
        if (!source.startsWith("http://"_L1) && !source.startsWith("https://"_L1)) continue;
        if (fileManager().isFileCached(source)) continue;
        const QString fileName = QUrl(source).fileName().isEmpty() ? u"image"_s : QUrl(source).fileName();
        // Arguments named first: GCC 12 destroys temporaries built inside a co_await twice.
        const FileManager::ProgressCallback noProgress;
        const std::optional<QString> path =
            co_await fileManager().getCachedOrDownload(fileName, CacheFileType::image, source, noProgress);
        // The viewer closed meanwhile: the rest is not needed.
        if (!page) co_return;
        if (!path) continue;
        if (AppProviders *providers = AppProviders::of(page.data()))
            if (ChatProvider *chat = providers->chat()) chat->notifyCacheStatusChanged();
        emit picturesArrived();
    }
}

void FullscreenMessageViewerText::open(QQuickItem *, const QVariant &message)
{
    NavigatorState *navigator = CustomNavigator::of().navigatorState();
    if (!navigator) {
        Logger::warning(u"No navigator to show the message on"_s, u"MessageBubble"_s);
        return;
    }
    PageRoute route;
    // The page brings its own entrance: up from below rather than the standard push.
    route.animated = false;
    route.builder = [message](const RouteSettings &) {
        return RoutePage{QUrl(kFullscreenViewerPage), {{u"message"_s, message}}};
    };
    QCoro::connect(navigator->push(std::move(route)), navigator, [](const QVariant &) {});
}

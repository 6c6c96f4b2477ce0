#include "features/chat/widgets/fullscreen_message_viewer_text.h"

#include "core/models/message_model.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/routes/page_route.h"
#include "core/utils/logger.h"
#include "features/chat/widgets/fullscreen_message_markdown.h"
#include "shared/widgets/image_sources.h"

#include <QJSEngine>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
const auto kFullscreenViewerPage = u"qrc:/Brevant/features/chat/widgets/FullscreenMessageViewer.qml"_s;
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

QString FullscreenMessageViewerText::htmlFor(const QVariant &message, const QColor &textColor,
                                             const QColor &secondaryColor, const QColor &codeBackground) const
{
    if (message.metaType() != QMetaType::fromType<MessageModel>()) return {};
    const FullscreenMessageMarkdown::Style style{textColor, secondaryColor, codeBackground};
    // Pictures on the server load from their full address, as every picture of the app does.
    return FullscreenMessageMarkdown::styledHtml(
        FullscreenMessageMarkdown::markdownFor(message.value<MessageModel>().content), style,
        [](const QString &path) { return ImageSources::instance().resolve(path); });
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

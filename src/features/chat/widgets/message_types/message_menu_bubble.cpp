/*
 * Opens the message menu card as a modal route on the outermost overlay layer and waits until that
 * route completes. The caller's groups are turned into nested variant lists and handed to the
 * card's QML view as properties, together with the anchor, the side to open on and the window
 * size. The label font is built from the theme.
 */
#include "features/chat/widgets/message_types/message_menu_bubble.h"

#include "core/navigation/modal_route.h"
#include "core/navigation/overlay_layer.h"
#include "core/utils/logger.h"
#include "shared/constants/theme_extensions.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace {
const auto kMessageMenuBubbleTag = u"MessageMenuBubble"_s;
const auto kMessageMenuRoute = u"qrc:/Brevant/features/chat/widgets/message_types/MessageMenuRoute.qml"_s;
const auto kMessageMenuBubbleView = u"qrc:/Brevant/features/chat/widgets/message_types/MessageMenuBubble.qml"_s;

QVariantList menuGroupsForQml(const QList<QList<MessageMenuAction>> &groups)
{
    QVariantList list;
    for (const QList<MessageMenuAction> &group : groups) {
        QVariantList entries;
        for (const MessageMenuAction &action : group)
            entries.append(QVariant::fromValue(action));
        // The explicit QVariant keeps the group as one element; appending the bare list would join
        // its entries to `list` and lose the grouping.
        list.append(QVariant(entries));
    }
    return list;
}
} // namespace

QFont messageMenuLabelFont()
{
    const ThemeExtensions &theme = ThemeExtensions::instance();
    QFont font = theme.bodySmallStyle().font();
    // Font pixel sizes must be positive, so a size that rounds to 0 becomes 1.
    font.setPixelSize(std::max(1, int(std::lround(theme.fontSizeRegular()))));
    font.setWeight(QFont::Normal);
    return font;
}

QCoro::Task<> showMessageMenuBubble(QQuickItem *context, QPointF position, QList<QList<MessageMenuAction>> groups)
{
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    OverlayLayer *layer = context ? OverlayLayer::outermost(context) : nullptr;
    if (!engine || !layer || !context->window()) {
        Logger::warning(u"A message menu needs a caller inside a navigator"_s, kMessageMenuBubbleTag);
        co_return;
    }
    const bool anyEntry =
        std::any_of(groups.cbegin(), groups.cend(), [](const auto &group) { return !group.isEmpty(); });
    if (!anyEntry) co_return;

    const QSizeF windowSize = context->window()->size();
    // The side is chosen in window coordinates, but the card is placed in the layer's own, hence
    // the mapping of the anchor. In a window 800 high, y = 399 opens below and y = 400 above.
    const QVariantMap properties{
        {u"groups"_s, menuGroupsForQml(groups)},
        {u"anchor"_s, layer->mapFromScene(position)},
        {u"showBelow"_s, position.y() < windowSize.height() / 2},
        {u"screenSize"_s, windowSize},
    };
    // The route builds its content before show() returns; the component is not needed after that.
    const auto builder = std::make_unique<QQmlComponent>(engine, QUrl(kMessageMenuBubbleView));
    auto shown = ModalRoute::show(layer, QUrl(kMessageMenuRoute), {}, builder.get(), properties);
    co_await std::move(shown);
}

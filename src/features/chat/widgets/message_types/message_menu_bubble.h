#pragma once

#include "features/chat/widgets/message_types/message_menu_action.h"

#include <QCoroTask>
#include <QFont>
#include <QList>
#include <QPointF>

class QQuickItem;

// The floating card every message menu is shown in (MessageMenuBubble.qml).

// Opens the card over the whole window of `context` as a modal layer: a
// transparent barrier ("关闭菜单") closes it when tapped beside the card, a
// tile closes it before its action runs. The card stands below `position`
// (window coordinates) in the upper half of the window and above it in the
// lower half. Completes when the layer is closed; at once when `context` is
// in no navigator or no group holds an entry.
QCoro::Task<> showMessageMenuBubble(QQuickItem *context, QPointF position, QList<QList<MessageMenuAction>> groups);

// The font of the tiles' labels: the theme's small body text at its regular
// size, weight 400.
QFont messageMenuLabelFont();

#pragma once

#include <QtGlobal>

#include <optional>

class QQuickItem;

// Scroll positions of the message list measured as the chat screen thinks of
// them: the distance from the newest end, 0 when the newest message is in
// view, growing as the user reads older messages. The list is a ListView
// laid out bottom to top (the newest message, row 0, at the bottom), whose
// own contentY runs the other way and starts at a negative origin; a list
// laid out top to bottom has its newest end at the top. Margins count as
// part of the range.
namespace ReversedListScroll {
// The list's distance from its newest end as last laid out (what the user
// sees); none while it has no position (no list, or a list in no window).
std::optional<qreal> offset(const QQuickItem *list);
// How far the list can be from its newest end: its content beyond its
// height, 0 when everything fits.
qreal maxExtent(const QQuickItem *list);
// The contentY that puts the list `offset` from its newest end, with the
// rows the model changed since the last frame laid out first.
qreal contentYAt(QQuickItem *list, qreal offset);
// Moves the list to `offset` from its newest end at once, the changed rows laid out first.
void jumpTo(QQuickItem *list, qreal offset);
} // namespace ReversedListScroll

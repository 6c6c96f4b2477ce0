#include "features/chat/reversed_list_scroll.h"

#include <QMetaProperty>
#include <QQuickItem>

#include <algorithm>

namespace {
// The list's range as one consistent reading: asking for the origin first
// lets the view finish a layout it still owes, which moves the other values.
struct ListRange
{
    qreal top = 0;    // the contentY of the top end
    qreal bottom = 0; // the contentY of the bottom end
    qreal contentY = 0;
    bool bottomToTop = false;
};

// ListView.BottomToTop, read by its name; an item without the property counts as top to bottom.
bool laidOutBottomToTop(const QQuickItem *list)
{
    const QMetaObject *type = list->metaObject();
    const int index = type->indexOfProperty("verticalLayoutDirection");
    if (index < 0) return false;
    const QMetaProperty direction = type->property(index);
    const char *name = direction.enumerator().valueToKey(direction.read(list).toInt());
    return name && qstrcmp(name, "BottomToTop") == 0;
}

ListRange rangeOf(const QQuickItem *list)
{
    const qreal originY = list->property("originY").toReal();
    ListRange range;
    range.top = originY - list->property("topMargin").toReal();
    range.bottom = originY + list->property("contentHeight").toReal() + list->property("bottomMargin").toReal() -
                   list->height();
    range.contentY = list->property("contentY").toReal();
    range.bottomToTop = laidOutBottomToTop(list);
    return range;
}
} // namespace

namespace ReversedListScroll {
std::optional<qreal> offset(const QQuickItem *list)
{
    if (!list || !list->window()) return std::nullopt;
    const ListRange range = rangeOf(list);
    return range.bottomToTop ? range.bottom - range.contentY : range.contentY - range.top;
}

qreal maxExtent(const QQuickItem *list)
{
    if (!list) return 0;
    const ListRange range = rangeOf(list);
    return std::max<qreal>(0, range.bottom - range.top);
}

qreal contentYAt(QQuickItem *list, qreal offset)
{
    // Rows the model changed are laid out once per frame; the end to aim at
    // is the one they make.
    if (list->metaObject()->indexOfMethod("forceLayout()") >= 0) QMetaObject::invokeMethod(list, "forceLayout");
    const ListRange range = rangeOf(list);
    return range.bottomToTop ? range.bottom - offset : range.top + offset;
}

void jumpTo(QQuickItem *list, qreal offset)
{
    if (!list) return;
    list->setProperty("contentY", contentYAt(list, offset));
}
} // namespace ReversedListScroll

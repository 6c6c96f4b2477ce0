/*
 * Serves the menu functions to QML as a singleton and converts between its variant lists and the
 * typed groups used in C++. layout() measures the labels, has the geometry computed and deals the
 * entries out into rows, while show() starts the menu coroutine without waiting for it. Both read
 * their groups through the same conversion, so they drop the same entries.
 */
#include "features/chat/widgets/message_types/message_menus.h"

#include "features/chat/widgets/message_types/message_menu_action.h"
#include "features/chat/widgets/message_types/message_menu_bubble.h"
#include "features/chat/widgets/message_types/message_menu_layout.h"

#include <QCoroTask>
#include <QJSEngine>
#include <QQuickItem>

using namespace Qt::StringLiterals;

namespace {
// Entries that are not MessageMenuAction values are left out.
QList<QList<MessageMenuAction>> menuGroupsFromQml(const QVariantList &groups)
{
    QList<QList<MessageMenuAction>> result;
    for (const QVariant &group : groups) {
        QList<MessageMenuAction> actions;
        // A nested script array may arrive still wrapped in a QJSValue, which has to be unwrapped
        // before it can be read as a list.
        const QVariantList entries = group.metaType() == QMetaType::fromType<QJSValue>()
                                         ? group.value<QJSValue>().toVariant().toList()
                                         : group.toList();
        for (const QVariant &entry : entries) {
            if (entry.metaType() == QMetaType::fromType<MessageMenuAction>())
                actions.append(entry.value<MessageMenuAction>());
        }
        result.append(actions);
    }
    return result;
}
} // namespace

MessageMenus::MessageMenus()
{
    // The instance is a function-local static, so a QML engine must not delete it as it would a
    // singleton it owns.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
}

MessageMenus *MessageMenus::create(QQmlEngine *, QJSEngine *)
{
    static MessageMenus menus;
    return &menus;
}

QFont MessageMenus::labelFont()
{
    return messageMenuLabelFont();
}

QVariant MessageMenus::action(const QString &icon, const QString &label, const QJSValue &onTap,
                              bool isDestructive) const
{
    return QVariant::fromValue(MessageMenuAction::fromScript(icon, label, onTap, isDestructive));
}

QVariantMap MessageMenus::layout(const QVariantList &groups, qreal windowWidth) const
{
    const QList<QList<MessageMenuAction>> actions = menuGroupsFromQml(groups);
    QList<int> sizes;
    for (const auto &group : actions)
        sizes.append(int(group.size()));
    // Empty groups are still counted in `sizes`, which keeps its indexes equal to those of
    // `actions`.
    const MessageMenuLayout layout =
        MessageMenuLayout::compute(sizes, MessageMenuLayout::widestLabel(actions, labelFont()), windowWidth);

    QVariantList shownGroups;
    for (qsizetype g = 0; g < layout.keptGroups.size(); ++g) {
        // `keptGroups` holds indexes into the input, whereas `rows` has one element per kept
        // group. For sizes 0 and 5, g = 0 reads group 1 and the first element of `rows`.
        const QList<MessageMenuAction> &group = actions.at(layout.keptGroups.at(g));
        QVariantList rows;
        // Runs on across the group's rows: with lengths 3 and 2 it takes entries 0 to 2, then 3
        // and 4. The lengths add up to the group's size, so it stays in range.
        qsizetype next = 0;
        for (const int length : layout.rows.at(g)) {
            QVariantList row;
            for (int i = 0; i < length; ++i)
                row.append(QVariant::fromValue(group.at(next++)));
            rows.append(QVariant(row));
        }
        shownGroups.append(QVariant(rows));
    }
    return {{u"itemWidth"_s, layout.itemWidth},
            {u"cardWidth"_s, layout.cardWidth},
            {u"perRow"_s, layout.perRow},
            {u"groups"_s, shownGroups}};
}

QPointF MessageMenus::cardPosition(QPointF anchor, bool showBelow, QSizeF layerSize, QSizeF cardSize) const
{
    return MessageMenuLayout::position(anchor, showBelow, layerSize, cardSize);
}

void MessageMenus::show(QQuickItem *context, QPointF position, const QVariantList &groups)
{
    // Fire and forget: the layer closes itself; nothing waits for it here.
    QCoro::connect(showMessageMenuBubble(context, position, menuGroupsFromQml(groups)), this, [] {});
}

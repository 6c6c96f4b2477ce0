#pragma once

#include <QFont>
#include <QJSValue>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class QJSEngine;
class QQmlEngine;
class QQuickItem;

// The message menus for QML: entries, the card's layout and opening the card.
// Groups are lists of lists of MessageMenuAction values.
class MessageMenus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QFont labelFont READ labelFont CONSTANT)

public:
    static MessageMenus *create(QQmlEngine *, QJSEngine *);

    // MessageMenuBubble.labelStyleOf: the font the tiles' labels are drawn and measured in.
    static QFont labelFont();

    // An entry that calls `onTap`.
    Q_INVOKABLE QVariant action(const QString &icon, const QString &label, const QJSValue &onTap,
                                bool isDestructive = false) const;
    // The card for `groups` in a window `windowWidth` wide: {itemWidth,
    // cardWidth, perRow, groups: the non-empty groups, each a list of rows
    // of entries}. The labels are measured once, here.
    Q_INVOKABLE QVariantMap layout(const QVariantList &groups, qreal windowWidth) const;
    // The card's top left corner in the layer.
    Q_INVOKABLE QPointF cardPosition(QPointF anchor, bool showBelow, QSizeF layerSize, QSizeF cardSize) const;
    // Opens the card at `position` (window coordinates) over the window of `context`.
    Q_INVOKABLE void show(QQuickItem *context, QPointF position, const QVariantList &groups);

private:
    MessageMenus();
};

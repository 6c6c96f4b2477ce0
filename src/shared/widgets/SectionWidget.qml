import QtQuick
import QtQuick.Controls.Basic
import Brevant

// A titled card of rows: the `title` in the tertiary text colour inside
// `titlePadding` (8 above and below when null), then a card of the surface
// colour holding the declared views one under the other, a 1-high divider
// between two of them, the whole clipped to corners of 8: the first view's
// top corners and the last view's bottom corners are rounded.
//     SectionWidget { title: "通用"; SettingsMenuItem {...} SettingsMenuItem {...} }
// The views take the card's width.
// The rounding is drawn over the views in `backdropColor`, the colour the
// card lies on (the page background).
Column {
    id: section

    property string title
    // The rows of the card, in order.
    default property list<Item> items
    // {left, top, right, bottom}, or null for 8 above and below.
    property var titlePadding: null
    property color backdropColor: ThemeExtensions.backgroundColor

    readonly property real cornerRadius: 8
    readonly property var effectiveTitlePadding: titlePadding ? titlePadding : ({
            "left": 0,
            "top": 8,
            "right": 0,
            "bottom": 8
        })

    width: parent ? parent.width : implicitWidth

    Label {
        objectName: "sectionTitle"
        width: section.width
        leftPadding: section.effectiveTitlePadding.left
        topPadding: section.effectiveTitlePadding.top
        rightPadding: section.effectiveTitlePadding.right
        bottomPadding: section.effectiveTitlePadding.bottom
        text: section.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: ThemeExtensions.textTertiary
        font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
    }

    Item {
        id: card

        objectName: "sectionCard"
        width: section.width
        height: rows.implicitHeight

        Rectangle {
            anchors.fill: parent
            radius: section.cornerRadius
            color: ThemeExtensions.surfaceColor
        }

        Column {
            id: rows

            width: parent.width

            Repeater {
                model: section.items.length

                delegate: Column {
                    id: row

                    required property int index
                    readonly property Item child: section.items[index] ?? null

                    width: rows.width

                    Rectangle {
                        objectName: "sectionDivider"
                        visible: row.index > 0
                        width: parent.width
                        height: visible ? 1 : 0
                        color: ThemeExtensions.dividerColor
                    }

                    Item {
                        id: slot

                        width: parent.width
                        height: row.child ? row.child.height : 0
                    }

                    Component.onCompleted: {
                        if (!child)
                            return;
                        child.parent = slot;
                        child.width = Qt.binding(() => slot.width);
                    }
                }
            }
        }

        // The corners, rounded with anti-aliasing: each covers what lies
        // outside the arc in the backdrop colour, top-left first, clockwise.
        Repeater {
            model: section.items.length > 0 ? 4 : 0

            delegate: Canvas {
                required property int index
                readonly property color fill: section.backdropColor

                objectName: "sectionCorner"
                width: section.cornerRadius
                height: section.cornerRadius
                x: index === 1 || index === 2 ? card.width - width : 0
                y: index >= 2 ? card.height - height : 0
                rotation: index * 90
                Accessible.ignored: true

                onFillChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d");
                    const r = width;
                    ctx.reset();
                    ctx.fillStyle = fill;
                    ctx.beginPath();
                    ctx.moveTo(0, 0);
                    ctx.lineTo(r, 0);
                    ctx.arc(r, r, r, -Math.PI / 2, Math.PI, true);
                    ctx.closePath();
                    ctx.fill();
                }
            }
        }
    }
}

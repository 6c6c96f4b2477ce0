import QtQuick
import QtQuick.Controls.Basic
import Brevant

// A message menu as one floating card over its layer (which it fills): the
// entries of each group as tiles, an icon over a one-line label, in
// balanced rows, a thin line between groups. The card stands beside
// `anchor`, below it when `showBelow`, else above it, and stays inside the
// layer. Choosing a tile calls `onDismiss` first, then the entry's action.
Item {
    id: bubble

    // Lists of MessageMenuAction values; empty groups are left out.
    property var groups: []
    // Where the menu was asked for, in the layer's coordinates.
    property point anchor
    property bool showBelow: true
    // The window's size when the menu was opened.
    property size screenSize
    // Closes the menu; none: the modal layer the card stands in closes.
    property var onDismiss: null

    readonly property var layout: MessageMenus.layout(groups, screenSize.width)
    readonly property bool dark: ThemeExtensions.theme.isDark

    function dismiss() {
        if (onDismiss)
            onDismiss();
        else
            ModalRoute.close();
    }

    anchors.fill: parent
    focus: true
    Keys.onEscapePressed: dismiss()

    component Shadow: Item {
        id: shadow

        property real cardWidth
        property real cardHeight
        property real offsetY
        property real blur
        property real spread
        property real strength
        // The blur drawn as rings fading outwards.
        readonly property int rings: 4

        x: -spread - blur / 2
        y: offsetY - spread - blur / 2
        width: cardWidth + 2 * (spread + blur / 2)
        height: cardHeight + 2 * (spread + blur / 2)

        Repeater {
            model: shadow.rings

            Rectangle {
                required property int index
                readonly property real inset: index * shadow.blur / (2 * shadow.rings)

                x: inset
                y: inset
                width: shadow.width - 2 * inset
                height: shadow.height - 2 * inset
                radius: 16 + shadow.blur / 2 - inset
                color: Qt.rgba(0, 0, 0, shadow.strength / shadow.rings)
            }
        }
    }

    Item {
        id: card

        objectName: "messageMenuCard"
        readonly property point at: MessageMenus.cardPosition(bubble.anchor, bubble.showBelow,
                                                              Qt.size(bubble.width, bubble.height),
                                                              Qt.size(width, height))

        x: at.x
        y: at.y
        width: bubble.layout.groups.length > 0 ? bubble.layout.cardWidth : 0
        height: bubble.layout.groups.length > 0 ? column.implicitHeight + 12 : 0
        visible: bubble.layout.groups.length > 0
        Accessible.role: Accessible.PopupMenu
        Accessible.name: "消息菜单"

        Shadow {
            cardWidth: card.width
            cardHeight: card.height
            offsetY: 8
            blur: 24
            spread: -4
            strength: bubble.dark ? 0.45 : 0.16
        }

        Shadow {
            cardWidth: card.width
            cardHeight: card.height
            offsetY: 2
            blur: 4
            spread: 0
            strength: bubble.dark ? 0.28 : 0.06
        }

        // Takes the taps on the card, so they never reach the barrier.
        MouseArea {
            anchors.fill: parent
        }

        Rectangle {
            objectName: "messageMenuSurface"
            anchors.fill: parent
            radius: 16
            antialiasing: true
            color: ThemeExtensions.surfaceColor
            border.width: 1
            border.color: Qt.rgba(ThemeExtensions.dividerColor.r, ThemeExtensions.dividerColor.g,
                                  ThemeExtensions.dividerColor.b, bubble.dark ? 0.6 : 0.8)
        }

        Column {
            id: column

            x: 8
            y: 6

            Repeater {
                model: bubble.layout.groups

                Column {
                    id: group

                    required property var modelData
                    required property int index

                    Rectangle {
                        objectName: "messageMenuSeparator"
                        visible: group.index > 0
                        width: card.width - 16
                        height: visible ? 9 : 0
                        color: "transparent"

                        Rectangle {
                            y: 4
                            width: parent.width
                            height: 1
                            color: bubble.dark ? "#505050" : "#E4E7ED"
                            opacity: 0.6
                        }
                    }

                    Column {
                        spacing: 2

                        Repeater {
                            model: group.modelData

                            Row {
                                id: tileRow

                                required property var modelData

                                spacing: 2

                                Repeater {
                                    model: tileRow.modelData

                                    MessageMenuItem {
                                        required property var modelData

                                        entry: modelData
                                        itemWidth: bubble.layout.itemWidth
                                        labelFont: MessageMenus.labelFont
                                        onDismiss: () => bubble.dismiss()
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

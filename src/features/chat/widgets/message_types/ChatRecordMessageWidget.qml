import QtQuick
import QtQuick.Controls.Basic
import Brevant

// A forwarded chat record: its title, the first four messages one line each
// and how many it holds.
AbstractButton {
    id: card

    // The message's content map.
    property var content: ({})
    // function(): the tap; null for none.
    property var onTap: null
    // function(point): the long press, at its place in the window; null for none.
    property var onLongPress: null

    readonly property string title: CardMessageTexts.chatRecordTitle(content)
    readonly property var lines: CardMessageTexts.chatRecordLines(content)
    readonly property string countText: CardMessageTexts.chatRecordCountText(content)
    readonly property bool padsItself: true

    function activate() {
        if (typeof card.onTap === "function")
            card.onTap();
    }

    implicitWidth: 250
    implicitHeight: column.implicitHeight + 24
    padding: 12
    focusPolicy: Qt.TabFocus
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: countText
    Accessible.onPressAction: activate()
    onClicked: activate()
    onPressAndHold: {
        if (typeof card.onLongPress === "function")
            card.onLongPress(card.mapToItem(null, card.pressX, card.pressY));
    }

    background: Rectangle {
        radius: 8
        color: ThemeExtensions.surfaceColor
        border.width: card.visualFocus ? 2 : 0
        border.color: ThemeExtensions.primaryColor
    }

    contentItem: Item {
        id: column

        implicitHeight: countLabel.y + countLabel.height

        Label {
            id: titleLabel

            objectName: "chatRecordTitle"
            width: parent.width
            text: card.title
            elide: Text.ElideRight
            maximumLineCount: 1
            color: ThemeExtensions.textPrimary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
        }

        Rectangle {
            id: divider

            anchors.top: titleLabel.bottom
            anchors.topMargin: 8
            width: parent.width
            implicitHeight: 1
            color: ThemeExtensions.dividerColor
        }

        Column {
            id: lineColumn

            anchors.top: divider.bottom
            anchors.topMargin: 8
            width: parent.width
            spacing: 4

            Repeater {
                id: lineRepeater

                model: card.lines

                Label {
                    required property string modelData

                    width: parent.width
                    text: modelData
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: ThemeExtensions.bodyMediumStyle.color.a > 0 ? ThemeExtensions.bodyMediumStyle.color : "grey"
                    font.pixelSize: ThemeExtensions.bodySmallStyle.fontSize > 0 ? ThemeExtensions.bodySmallStyle.fontSize
                                                                                 : 12
                }
            }
        }

        // 8 under the last line; without lines, 12 under the divider.
        Label {
            id: countLabel

            objectName: "chatRecordCount"
            anchors.top: lineColumn.bottom
            anchors.topMargin: lineRepeater.count > 0 ? 8 : 4
            width: Math.ceil(implicitWidth)
            text: card.countText
            color: ThemeExtensions.textTertiary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
        }
    }
}

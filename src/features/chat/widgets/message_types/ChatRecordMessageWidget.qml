import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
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

    contentItem: ColumnLayout {
        id: column

        spacing: 0

        Label {
            objectName: "chatRecordTitle"
            Layout.fillWidth: true
            text: card.title
            elide: Text.ElideRight
            maximumLineCount: 1
            color: ThemeExtensions.textPrimary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
        }

        Rectangle {
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            Layout.fillWidth: true
            implicitHeight: 1
            color: ThemeExtensions.dividerColor
        }

        Repeater {
            model: card.lines

            Label {
                required property string modelData

                Layout.fillWidth: true
                Layout.bottomMargin: 4
                text: modelData
                elide: Text.ElideRight
                maximumLineCount: 1
                color: ThemeExtensions.bodyMediumStyle.color.a > 0 ? ThemeExtensions.bodyMediumStyle.color : "grey"
                font.pixelSize: ThemeExtensions.bodySmallStyle.fontSize > 0 ? ThemeExtensions.bodySmallStyle.fontSize : 12
            }
        }

        Label {
            objectName: "chatRecordCount"
            Layout.topMargin: 4
            text: card.countText
            color: ThemeExtensions.textTertiary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
        }
    }
}

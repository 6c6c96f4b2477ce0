import QtQuick
import QtQuick.Controls.Basic
import Brevant

// The card file and music messages are drawn on: an icon box, a title and a
// subtitle, coloured for the user's own messages or others'. A tap and a
// long press anywhere on it go to onTap and onLongPress; a secondary click
// is left to the row under it. Assistive technology reads it as a button
// named by its title and subtitle.
AbstractButton {
    id: card

    property bool isOwn
    // What stands in the icon box.
    property Component iconContent: null
    property string title
    property string subtitle
    // function(): the tap; null for none.
    property var onTap: null
    // function(point): the long press, at its place in the window; null for none.
    property var onLongPress: null
    property int titleMaxLines: 2
    // The icon box's colour; the theme's background when not set.
    property color iconBackground: ThemeExtensions.backgroundColor

    // The card fills the bubble and pads itself.
    readonly property bool padsItself: true

    function activate() {
        if (typeof card.onTap === "function")
            card.onTap();
    }

    implicitWidth: 250
    implicitHeight: Math.max(40, texts.implicitHeight) + 24
    focusPolicy: Qt.TabFocus
    Accessible.role: Accessible.Button
    Accessible.name: title + "，" + subtitle
    Accessible.onPressAction: activate()
    onClicked: activate()
    onPressAndHold: {
        if (typeof card.onLongPress === "function")
            card.onLongPress(card.mapToItem(null, card.pressX, card.pressY));
    }

    background: Rectangle {
        radius: 8
        color: card.isOwn ? ThemeExtensions.primaryColor : ThemeExtensions.surfaceColor
        border.width: card.visualFocus ? 2 : 0
        border.color: card.isOwn ? ThemeExtensions.backgroundColor : ThemeExtensions.primaryColor
    }

    contentItem: Item {
        implicitWidth: 250
        implicitHeight: Math.max(40, texts.implicitHeight)

        // A light shadow under the icon box.
        Rectangle {
            x: iconBox.x
            y: iconBox.y + 1
            width: 40
            height: 40
            radius: 10
            color: "#000000"
            opacity: 0.08
        }

        Rectangle {
            id: iconBox

            x: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 40
            height: 40
            radius: 10
            color: card.iconBackground

            Loader {
                anchors.centerIn: parent
                sourceComponent: card.iconContent
            }
        }

        Column {
            id: texts

            x: iconBox.x + 40 + 16
            width: parent.width - x - 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6

            Label {
                objectName: "fileCardTitle"
                width: parent.width
                text: card.title
                textFormat: Text.PlainText
                wrapMode: Text.WrapAnywhere
                maximumLineCount: card.titleMaxLines
                elide: Text.ElideRight
                color: card.isOwn ? ThemeExtensions.backgroundColor : ThemeExtensions.textPrimary
                font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
                font.weight: Font.Normal
                // The card carries the name.
                Accessible.ignored: true
            }

            Label {
                objectName: "fileCardSubtitle"
                width: parent.width
                text: card.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: card.isOwn ? ThemeExtensions.backgroundColor : ThemeExtensions.textSecondary
                opacity: card.isOwn ? 0.8 : 1
                font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
                Accessible.ignored: true
            }
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import Brevant

// The frame of the location, contact and note cards: at most 250 wide on the
// theme's surface, a header word, a divider and the card's body. A tap and a
// long press go to onTap and onLongPress; assistive technology reads it as a
// button named by the header and `title`.
AbstractButton {
    id: card

    // "位置", "名片" or "笔记".
    property string header
    // What the card is named by for assistive technology.
    property string title
    property alias body: bodyHolder.data
    // function(): the tap; null for none.
    property var onTap: null
    // function(point): the long press, at its place in the window; null for none.
    property var onLongPress: null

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
    Accessible.name: header + "：" + title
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

    // In whole pixels: the header as wide as its text and the body as tall as
    // its content, each rounded up, so that the card ends on a pixel.
    contentItem: Item {
        id: column

        implicitHeight: bodyHolder.y + bodyHolder.height

        Label {
            id: headerLabel

            width: Math.ceil(implicitWidth)
            text: card.header
            color: ThemeExtensions.textTertiary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
        }

        Rectangle {
            id: divider

            anchors.top: headerLabel.bottom
            anchors.topMargin: 8
            width: parent.width
            implicitHeight: 1
            color: ThemeExtensions.dividerColor
        }

        Item {
            id: bodyHolder

            anchors.top: divider.bottom
            anchors.topMargin: 12
            width: parent.width
            implicitHeight: childrenRect.height
            height: Math.ceil(implicitHeight)
        }
    }
}

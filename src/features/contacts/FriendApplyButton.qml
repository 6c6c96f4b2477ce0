import QtQuick
import QtQuick.Controls.Basic
import Brevant

// An outlined text button of a friend request row, in small bold text of its tint.
Button {
    id: button

    property color tint: ThemeExtensions.primaryColor
    // function()
    property var pressedCallback: null

    function press() {
        if (typeof pressedCallback === "function")
            pressedCallback();
    }

    height: 30
    leftPadding: 12
    rightPadding: 12
    topPadding: 0
    bottomPadding: 0
    Accessible.name: text
    // Qt's own press action of a button does not click it.
    Accessible.onPressAction: press()
    onClicked: press()

    background: Rectangle {
        radius: 4
        color: button.down ? Qt.rgba(button.tint.r, button.tint.g, button.tint.b, 0.12) : "transparent"
        border.width: 1
        border.color: button.tint
    }

    contentItem: Text {
        text: button.text
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: button.tint
        font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
        font.bold: true
    }
}

import QtQuick
import QtQuick.Controls.Basic
import Brevant

// A dialog's text button: its label at the medium size, in the theme's
// text-button colour unless told otherwise.
Button {
    id: button

    property color labelColor: ThemeExtensions.theme.textButtonForeground

    flat: true
    focusPolicy: Qt.NoFocus
    leftPadding: 12
    rightPadding: 12
    topPadding: 8
    bottomPadding: 8
    Accessible.name: text
    // Qt's own press action of a button does not click it.
    Accessible.onPressAction: if (enabled) clicked()

    background: Rectangle {
        implicitHeight: 40
        radius: 20
        color: button.down ? Qt.rgba(button.labelColor.r, button.labelColor.g, button.labelColor.b, 0.12)
                           : "transparent"
    }

    contentItem: Text {
        text: button.text
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: button.labelColor
        font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
    }
}

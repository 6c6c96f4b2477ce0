import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// A form's submit button: filled, at least the full width by 48, corners of
// 8, the label in the theme's filled-button style, with the loading rule of
// the kit's buttons; 16 of space above and below unless the caller sets
// other padding.
Control {
    id: control

    property string text
    property var pressedCallback: null
    property bool isLoading: false

    leftPadding: 0
    rightPadding: 0
    topPadding: 16
    bottomPadding: 16
    width: parent ? parent.width : implicitWidth
    Layout.fillWidth: true

    contentItem: FilledButton {
        objectName: "formSubmitButton"
        implicitHeight: 48
        text: control.text
        pressedCallback: control.pressedCallback
        isLoading: control.isLoading
        fillColor: ThemeExtensions.theme.filledButtonBackground
        labelColor: ThemeExtensions.theme.filledButtonForeground
        labelPixelSize: ThemeExtensions.fontSizeRegular
        labelBold: false
    }
}

import QtQuick
import QtQuick.Controls.Basic
import Brevant

// What the kit's filled buttons share: a flat filled box, its label, and
// the loading rule. While `isLoading` the label gives way to a white
// progress ring and the tap is withheld; without a `pressedCallback` the
// button is disabled. Disabled, the fill shows at half its opacity.
// Assistive technology's press is a click: it runs the same handler.
Button {
    id: button

    // The tap action; null disables the button.
    property var pressedCallback: null
    property bool isLoading: false
    // The loading state in effect (a form may refuse it).
    property bool busy: isLoading
    property color fillColor: ThemeExtensions.primaryColor
    property color labelColor: ThemeExtensions.theme.filledButtonForeground
    property real borderRadius: 8
    property real labelPixelSize: ThemeExtensions.fontSizeMedium
    property bool labelBold: true

    enabled: typeof pressedCallback === "function" && !busy
    hoverEnabled: false
    leftInset: 0
    rightInset: 0
    topInset: 0
    bottomInset: 0
    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding

    onClicked: {
        if (typeof pressedCallback === "function" && !busy)
            pressedCallback();
    }
    Accessible.name: text
    // Qt's own press action of a button does not click it.
    Accessible.onPressAction: if (enabled) clicked()

    background: Rectangle {
        objectName: "buttonBackground"
        radius: button.borderRadius
        color: button.enabled ? button.fillColor : Qt.rgba(button.fillColor.r, button.fillColor.g,
                                                           button.fillColor.b, button.fillColor.a * 0.5)
    }

    contentItem: Item {
        implicitWidth: button.busy ? spinner.implicitWidth : label.implicitWidth
        implicitHeight: button.busy ? spinner.implicitHeight : label.implicitHeight

        Text {
            id: label

            objectName: "buttonLabel"
            anchors.fill: parent
            visible: !button.busy
            text: button.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: button.labelColor
            font.pixelSize: Math.round(button.labelPixelSize)
            font.bold: button.labelBold
        }

        ProgressRing {
            id: spinner

            objectName: "buttonSpinner"
            anchors.centerIn: parent
            visible: button.busy
        }
    }
}

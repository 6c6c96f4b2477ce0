import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// A dense row under the messages tab's title while more than one device of
// the account is signed in: a devices icon, the count and a chevron.
Rectangle {
    id: hint

    property int deviceCount: 0
    // function(), on a tap.
    property var tapCallback: null

    implicitHeight: 40
    color: ThemeExtensions.surfaceColor

    Accessible.role: Accessible.Button
    Accessible.name: label.text
    Accessible.onPressAction: press()

    function press() {
        if (hint.tapCallback)
            hint.tapCallback();
    }

    activeFocusOnTab: true
    Keys.onReturnPressed: press()
    Keys.onEnterPressed: press()
    Keys.onSpacePressed: press()

    TapHandler {
        onTapped: hint.press()
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12

        AppIcon {
            icon: "devices"
            size: 20
            color: ThemeExtensions.textSecondary
        }

        Label {
            id: label

            objectName: "multiDeviceHintText"
            Layout.fillWidth: true
            text: hint.deviceCount + " 台设备已登录"
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: ThemeExtensions.textPrimary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
            Accessible.ignored: true
        }

        AppIcon {
            icon: "chevronRight"
            size: 20
            color: ThemeExtensions.textTertiary
        }
    }
}

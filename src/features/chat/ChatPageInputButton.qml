import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// An icon button of the chat input bar's toolbar: a 44 × 44 box with a
// tooltip, the tooltip also its accessible name. A click leaves the focus
// where it was (the text field keeps typing).
AbstractButton {
    id: button

    property string tip
    // An AppIcon name or path.
    property string glyph
    property color iconColor: ThemeExtensions.textSecondary
    // function(), run by a click and by assistive technology's press.
    property var run: null

    implicitWidth: 44
    implicitHeight: 44
    Layout.alignment: Qt.AlignBottom
    focusPolicy: Qt.TabFocus
    onClicked: if (run) run()
    ToolTip.visible: hovered
    ToolTip.text: tip
    ToolTip.delay: 500
    Accessible.role: Accessible.Button
    Accessible.name: tip
    Accessible.onPressAction: if (run) run()

    background: Rectangle {
        radius: 22
        color: button.down || button.hovered ? Qt.rgba(0, 0, 0, 0.05) : "transparent"
    }

    contentItem: Item {
        AppIcon {
            anchors.centerIn: parent
            icon: button.glyph
            size: 24
            color: button.iconColor
        }
    }
}

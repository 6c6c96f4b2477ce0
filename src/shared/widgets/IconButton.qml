import QtQuick
import QtQuick.Controls.Basic
import Brevant

// A bare icon that acts as a button, with a tooltip on hover: `icon.name`
// is an AppIcon name (or path data), drawn in `icon.color` at `icon.width`.
// Disabled it shows at half opacity. Tab reaches it (a click does not take
// the focus); assistive technology reads the tooltip as its name unless
// told otherwise, and its press is a click.
AbstractButton {
    id: button

    property string tooltip

    padding: 4
    focusPolicy: Qt.TabFocus
    opacity: enabled ? 1 : 0.5
    hoverEnabled: true
    icon.color: ThemeExtensions.textTertiary
    icon.width: 24
    icon.height: 24
    implicitWidth: icon.width + leftPadding + rightPadding
    implicitHeight: icon.height + topPadding + bottomPadding
    ToolTip.text: tooltip
    ToolTip.visible: hovered && tooltip.length > 0
    Accessible.name: tooltip
    // Qt's own press action of a button does not click it.
    Accessible.onPressAction: if (enabled) clicked()

    // Where the keyboard's focus is.
    Rectangle {
        anchors.fill: parent
        visible: button.visualFocus
        radius: 4
        color: "transparent"
        border.width: 2
        border.color: ThemeExtensions.primaryColor
    }

    contentItem: AppIcon {
        icon: button.icon.name
        color: button.icon.color
        size: button.icon.width
    }
}

import QtQuick
import QtQuick.Controls.Basic
import Brevant

// A bare icon that acts as a button, with a tooltip on hover: `icon.name`
// is an AppIcon name (or path data), drawn in `icon.color` at `icon.width`.
// Disabled it shows at half opacity.
AbstractButton {
    id: button

    property string tooltip

    padding: 4
    focusPolicy: Qt.NoFocus
    opacity: enabled ? 1 : 0.5
    hoverEnabled: true
    icon.color: ThemeExtensions.textTertiary
    icon.width: 24
    icon.height: 24
    implicitWidth: icon.width + leftPadding + rightPadding
    implicitHeight: icon.height + topPadding + bottomPadding
    ToolTip.text: tooltip
    ToolTip.visible: hovered && tooltip.length > 0

    contentItem: AppIcon {
        icon: button.icon.name
        color: button.icon.color
        size: button.icon.width
    }
}

import QtQuick
import QtQuick.Controls.Basic
import Brevant

// The kit's check box: an 18-point square, filled with the primary colour
// and ticked while checked, outlined in the tertiary text colour otherwise.
// Callers bind `checked` to their state and act in `onToggled`, which a
// click, the Space key and assistive technology's toggle and press all
// reach alike (Qt's own toggle action would flip the box and emit nothing).
CheckBox {
    id: box

    // What a click does: flips the box, then tells of it.
    function activate() {
        if (!enabled)
            return;
        toggle();
        toggled();
        clicked();
    }

    padding: 0
    Accessible.onToggleAction: activate()
    Accessible.onPressAction: activate()

    indicator: Rectangle {
        x: box.leftPadding
        y: (box.height - height) / 2
        implicitWidth: 18
        implicitHeight: 18
        radius: 3
        color: box.checked ? ThemeExtensions.primaryColor : "transparent"
        border.width: box.checked ? 0 : 1.5
        border.color: box.visualFocus ? ThemeExtensions.primaryColor : ThemeExtensions.textTertiary

        AppIcon {
            anchors.centerIn: parent
            visible: box.checked
            icon: "M6 12 L10 16 L18 8"
            color: ThemeExtensions.surfaceColor
            size: 16
        }
    }
}

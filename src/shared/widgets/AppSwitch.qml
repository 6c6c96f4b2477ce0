import QtQuick
import QtQuick.Controls.Basic
import Brevant

// The kit's switch: it shows `value` and hands the user's change to
// `changedCallback` (function(newValue)); the caller changes `value`. A
// click, the Space key and assistive technology's toggle and press all go
// through the same handler (Qt's own toggle action would flip the switch and
// tell nobody).
Switch {
    id: control

    property bool value: false
    // function(newValue)
    property var changedCallback: null

    // What a click does: flips the switch, then tells of it.
    function activate() {
        if (!enabled)
            return;
        toggle();
        toggled();
        clicked();
    }

    checked: value
    padding: 0
    palette.dark: ThemeExtensions.primaryColor
    onToggled: {
        // The switch goes on showing the caller's value.
        const newValue = checked;
        checked = Qt.binding(() => control.value);
        if (typeof changedCallback === "function")
            changedCallback(newValue);
    }
    Accessible.onToggleAction: activate()
    Accessible.onPressAction: activate()
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// A full-width AppButton with a loading state, inside the control's padding
// (none unless the caller sets it).
Control {
    id: control

    property string text
    property var pressedCallback: null
    property bool isLoading: false

    padding: 0
    width: parent ? parent.width : implicitWidth
    Layout.fillWidth: true

    contentItem: AppButton {
        objectName: "loadingButton"
        text: control.text
        isLoading: control.isLoading
        pressedCallback: control.pressedCallback
    }
}

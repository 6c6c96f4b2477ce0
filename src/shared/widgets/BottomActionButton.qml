import QtQuick
import Brevant

// The bottom action bar holding one full-width button 44 high: primary
// fill, white bold label, with the loading rule of the kit's buttons.
BottomActionBar {
    id: bar

    property string text
    property var pressedCallback: null
    property bool isLoading: false

    FilledButton {
        objectName: "bottomActionButton"
        width: parent.width
        implicitHeight: 44
        text: bar.text
        pressedCallback: bar.pressedCallback
        isLoading: bar.isLoading
    }
}

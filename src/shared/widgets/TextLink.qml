import QtQuick
import QtQuick.Controls.Basic
import Brevant

// A text that acts as a link or a text button: the primary colour, a hand
// cursor on hover, and `pressedCallback` run alike by a tap, by Enter or
// Space while focused, and by assistive technology's press action. It reads
// as a link; a text button sets `Accessible.role: Accessible.Button`.
//
// The root is a plain item: Qt reads every text item as static text, and a
// control's own role would replace the one set here.
Item {
    id: link

    property string text
    // function(), the action.
    property var pressedCallback: null
    property color color: ThemeExtensions.primaryColor
    property alias font: label.font
    property alias verticalAlignment: label.verticalAlignment
    property alias horizontalAlignment: label.horizontalAlignment

    function press() {
        if (typeof pressedCallback === "function")
            pressedCallback();
    }

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    activeFocusOnTab: true
    Accessible.role: Accessible.Link
    Accessible.name: text
    Accessible.onPressAction: press()
    Keys.onReturnPressed: press()
    Keys.onEnterPressed: press()
    Keys.onSpacePressed: press()

    Label {
        id: label

        anchors.fill: parent
        text: link.text
        textFormat: Text.PlainText
        color: link.color
        font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
        font.underline: link.activeFocus
        Accessible.ignored: true
    }

    TapHandler {
        onTapped: link.press()
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}

import QtQuick
import QtQuick.Controls.Basic
import Brevant

// A text that acts as a link or a text button: the primary colour, a hand
// cursor on hover, and `pressedCallback` run alike by a tap, by Enter or
// Space while focused, and by assistive technology's press action.
Label {
    id: link

    // function(), the action.
    property var pressedCallback: null

    function press() {
        if (typeof pressedCallback === "function")
            pressedCallback();
    }

    color: ThemeExtensions.primaryColor
    font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
    textFormat: Text.PlainText
    activeFocusOnTab: true
    Accessible.role: Accessible.Link
    Accessible.name: text
    Accessible.onPressAction: press()
    Keys.onReturnPressed: press()
    Keys.onEnterPressed: press()
    Keys.onSpacePressed: press()

    TapHandler {
        onTapped: link.press()
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}

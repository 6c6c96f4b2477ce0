import QtQuick
import Brevant

// Tells the user something went well. Its button, Enter or keypad Enter
// close its modal route and then run `confirmCallback` (once); Escape only
// closes it. It takes the keyboard focus as it opens. Callers show it with
// a barrier that does not dismiss it:
//     DialogUtils.showDialog(page, successDialog, false)
DialogFrame {
    id: dialog

    property string message
    property string buttonText: "确定"
    // function(), run after the dialog has closed through its button or Enter.
    property var confirmCallback: null
    property bool closing: false

    function finish(confirmed) {
        if (closing)
            return;
        closing = true;
        ModalRoute.close();
        if (confirmed && typeof confirmCallback === "function")
            confirmCallback();
    }

    focus: true
    titleIcon: "checkCircle"
    titleIconColor: "#67C23A"
    bodyWidthHint: messageText.implicitWidth

    Keys.onPressed: event => {
        event.accepted = !event.isAutoRepeat && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                                                 || event.key === Qt.Key_Escape);
        if (event.accepted)
            finish(event.key !== Qt.Key_Escape);
    }

    Text {
        id: messageText

        objectName: "dialogContent"
        width: parent.width
        text: dialog.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: ThemeExtensions.textPrimary
        font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
    }

    actions: [
        DialogTextButton {
            objectName: "confirmButton"
            text: dialog.buttonText
            onClicked: dialog.finish(true)
        }
    ]
}

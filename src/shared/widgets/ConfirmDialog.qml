import QtQuick
import Brevant

// A yes / no question. It closes its modal route with true (confirm button,
// Enter, keypad Enter) or false (cancel button, Escape); it has no cancel
// button when `cancelText` is empty, and Escape still answers false. It
// takes the keyboard focus as it opens.
DialogFrame {
    id: dialog

    property string content
    property string cancelText
    property string confirmText: "确定"
    property color confirmTextColor: ThemeExtensions.theme.textButtonForeground

    focus: true
    bodyWidthHint: contentText.implicitWidth

    Keys.onPressed: event => {
        event.accepted = !event.isAutoRepeat && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                                                 || event.key === Qt.Key_Escape);
        if (event.accepted)
            ModalRoute.close(event.key !== Qt.Key_Escape);
    }

    Text {
        id: contentText

        objectName: "dialogContent"
        width: parent.width
        text: dialog.content
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: ThemeExtensions.textPrimary
        font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
    }

    actions: [
        DialogTextButton {
            objectName: "cancelButton"
            visible: dialog.cancelText.length > 0
            text: dialog.cancelText
            labelColor: ThemeExtensions.textPrimary
            onClicked: dialog.ModalRoute.close(false)
        },
        DialogTextButton {
            objectName: "confirmButton"
            text: dialog.confirmText
            labelColor: dialog.confirmTextColor
            onClicked: dialog.ModalRoute.close(true)
        }
    ]
}

import QtQuick
import Brevant

// Asks for a short text. Confirm (its button, Enter, keypad Enter, or
// submitting the one-line field) closes its modal route with the text
// trimmed of surrounding white space; Cancel (its button, Escape) closes it
// with none. The field takes the focus as the dialog opens and refuses text
// past `maxLength`, showing the count.
//
// One Enter press reaches the dialog twice, as the field's submit and as
// the key itself: the closing flag lets only the first answer.
DialogFrame {
    id: dialog

    property string hintText
    property string initialValue
    property string cancelText: "取消"
    property string confirmText: "确定"
    property int maxLength: 50
    property int maxLines: 1
    property bool closing: false

    function confirm() {
        if (closing)
            return;
        closing = true;
        ModalRoute.close(field.text.trim());
    }

    function cancel() {
        if (closing)
            return;
        closing = true;
        ModalRoute.close();
    }

    Keys.onPressed: event => {
        event.accepted = !event.isAutoRepeat && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                                                 || event.key === Qt.Key_Escape);
        if (!event.accepted)
            return;
        if (event.key === Qt.Key_Escape)
            cancel();
        else
            confirm();
    }

    OutlinedTextField {
        id: field

        objectName: "inputField"
        width: parent.width
        focus: true
        hintText: dialog.hintText
        hintColor: ThemeExtensions.theme.inputHintColor
        textPixelSize: ThemeExtensions.fontSizeMedium
        maxLength: dialog.maxLength
        maxLines: dialog.maxLines
        Component.onCompleted: text = dialog.initialValue
        onSubmitted: dialog.confirm()
    }

    actions: [
        DialogTextButton {
            objectName: "cancelButton"
            text: dialog.cancelText
            labelColor: ThemeExtensions.textPrimary
            onClicked: dialog.cancel()
        },
        DialogTextButton {
            objectName: "confirmButton"
            text: dialog.confirmText
            onClicked: dialog.confirm()
        }
    ]
}

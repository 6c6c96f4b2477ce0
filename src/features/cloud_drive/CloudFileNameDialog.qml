import QtQuick
import Brevant

// Asks for the name of a drive entry (rename, new folder). "确定" closes it
// with the name trimmed only when the list state takes it; otherwise the
// complaint shows over the dialog, which stays open. "取消" and Escape close
// it with none.
DialogFrame {
    id: dialog

    property string hintText
    property string initialValue
    // What an empty name is told.
    property string emptyMessage
    // Judges the name.
    property CloudFileListState listState
    property bool closing: false

    function confirm() {
        if (closing)
            return;
        const error = dialog.listState.nameError(field.text, dialog.emptyMessage);
        if (error !== "") {
            ThemeExtensions.showErrorSnackBar(dialog, error);
            return;
        }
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

        objectName: "nameField"
        width: parent.width
        focus: true
        hintText: dialog.hintText
        hintColor: ThemeExtensions.textTertiary
        textPixelSize: ThemeExtensions.fontSizeMedium
        Component.onCompleted: text = dialog.initialValue
        onSubmitted: dialog.confirm()
    }

    actions: [
        DialogTextButton {
            objectName: "cancelButton"
            text: "取消"
            labelColor: ThemeExtensions.textPrimary
            onClicked: dialog.cancel()
        },
        DialogTextButton {
            objectName: "confirmButton"
            text: "确定"
            labelColor: ThemeExtensions.primaryColor
            onClicked: dialog.confirm()
        }
    ]
}

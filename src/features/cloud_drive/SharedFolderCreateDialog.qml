import QtQuick
import QtQuick.Layouts
import Brevant

// Names a new shared folder. "创建" (or the field's done key) closes it once
// the page state took the name; a blank or unusable name is told and the
// dialog stays open.
DialogFrame {
    id: dialog

    property SharedFoldersPageState pageState
    property bool closing: false

    function confirm() {
        if (closing)
            return;
        const error = dialog.pageState.createFolder(field.text);
        if (error !== "") {
            ThemeExtensions.showErrorSnackBar(dialog, error);
            return;
        }
        closing = true;
        ModalRoute.close(true);
    }

    function cancel() {
        if (closing)
            return;
        closing = true;
        ModalRoute.close();
    }

    title: "创建共享文件夹"
    titleIcon: "M3 6 A1 1 0 0 1 4 5 H9 L11 7 H20 A1 1 0 0 1 21 8 V18 A1 1 0 0 1 20 19 H4 A1 1 0 0 1 3 18 Z M12 10 V16 M9 13 H15"
    Accessible.role: Accessible.Dialog
    Accessible.name: title
    Keys.onEscapePressed: cancel()

    OutlinedTextField {
        id: field

        objectName: "folderNameField"
        width: parent.width
        focus: true
        label: "文件夹名称"
        hintText: "请输入文件夹名称"
        textPixelSize: ThemeExtensions.fontSizeMedium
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
            text: "创建"
            labelColor: ThemeExtensions.primaryColor
            onClicked: dialog.confirm()
        }
    ]
}

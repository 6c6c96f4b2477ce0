import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// Adds a member to a shared folder by user id, with the role picked from the
// drop-down (starting at "read"). "添加" closes it once the page state took
// the id; a blank id is told and the dialog stays open.
DialogFrame {
    id: dialog

    property string folderId
    property SharedFoldersPageState pageState
    property bool closing: false

    function confirm() {
        if (closing)
            return;
        const role = roleBox.currentValue;
        const error = dialog.pageState.addMember(dialog.folderId, field.text, role);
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

    title: "添加成员"
    titleIcon: "M13 8 A4 4 0 1 1 5 8 A4 4 0 1 1 13 8 M2 20 A7 6 0 0 1 16 20 M19 8 V14 M16 11 H22"
    Accessible.role: Accessible.Dialog
    Accessible.name: title
    Keys.onEscapePressed: cancel()

    ColumnLayout {
        width: parent.width
        spacing: 16

        OutlinedTextField {
            id: field

            objectName: "userIdField"
            Layout.fillWidth: true
            focus: true
            label: "用户ID"
            hintText: "请输入用户ID"
            textPixelSize: ThemeExtensions.fontSizeMedium
            onSubmitted: dialog.confirm()
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Label {
                text: "权限:"
                color: ThemeExtensions.textPrimary
                font.pixelSize: ThemeExtensions.fontSizeMedium
            }

            ComboBox {
                id: roleBox

                objectName: "roleBox"
                Layout.fillWidth: true
                model: dialog.pageState ? dialog.pageState.roleChoices() : []
                textRole: "label"
                valueRole: "value"
                currentIndex: 0
                Accessible.name: "权限"
            }
        }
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
            text: "添加"
            labelColor: ThemeExtensions.primaryColor
            onClicked: dialog.confirm()
        }
    ]
}

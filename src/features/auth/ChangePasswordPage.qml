import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// The signed-in user's password change: the old password, the new one and
// its confirmation, each hidden with a show/hide toggle, and "确定" at the
// bottom, busy while the session state works. The messages show at the
// inputs once typing starts; Enter in the confirmation submits.
Rectangle {
    id: page

    color: ThemeExtensions.backgroundColor

    ChangePasswordPageController {
        id: controller

        objectName: "changePasswordController"
        successDialog: successDialog
    }

    Component {
        id: successDialog

        SuccessDialog {
            confirmCallback: () => controller.signOut()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "修改密码"
        }

        Flickable {
            id: scroller

            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: form.implicitHeight + 48
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: form

                x: (scroller.width - width) / 2
                y: 24
                // A comfortable column on a wide window; the full width less margins on a narrow one.
                width: Math.min(scroller.width - 48, 440)
                spacing: 16

                AppTextField {
                    id: oldPasswordField

                    objectName: "oldPasswordField"
                    Layout.fillWidth: true
                    label: "旧密码"
                    hintText: "请输入旧密码"
                    isPassword: true
                    errorText: controller.oldPasswordError
                    changedCallback: text => controller.oldPassword = text
                }

                AppTextField {
                    id: newPasswordField

                    objectName: "newPasswordField"
                    Layout.fillWidth: true
                    label: "新密码"
                    hintText: "请输入新密码"
                    isPassword: true
                    errorText: controller.newPasswordError
                    changedCallback: text => controller.newPassword = text
                }

                AppTextField {
                    id: confirmationField

                    objectName: "confirmationField"
                    Layout.fillWidth: true
                    label: "确认新密码"
                    hintText: "请确认新密码"
                    isPassword: true
                    errorText: controller.confirmationError
                    changedCallback: text => controller.confirmation = text
                    fieldSubmittedCallback: () => controller.submit()
                }
            }
        }

        BottomActionButton {
            objectName: "submitBar"
            Layout.fillWidth: true
            text: "确定"
            isLoading: controller.isLoading
            pressedCallback: () => controller.submit()
        }
    }

    // The inputs show what the controller holds.
    Binding {
        target: oldPasswordField
        property: "text"
        value: controller.oldPassword
    }

    Binding {
        target: newPasswordField
        property: "text"
        value: controller.newPassword
    }

    Binding {
        target: confirmationField
        property: "text"
        value: controller.confirmation
    }
}

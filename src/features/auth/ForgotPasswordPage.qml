import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// Password reset in two steps, shown as a vertical stepper: the e-mail
// address the verification code goes to, then the code with the new
// password. Under the current step its main button and "取消". The step
// titles only show where the user is; tapping them does nothing.
Rectangle {
    id: page

    color: ThemeExtensions.backgroundColor

    ForgotPasswordPageController {
        id: controller

        objectName: "forgotPasswordController"
        successDialog: successDialog
    }

    Component {
        id: successDialog

        SuccessDialog {
            confirmCallback: () => controller.signOut()
        }
    }

    // A step's title row: its number in a circle (a check once it is done) and its title.
    component StepHeader: RowLayout {
        id: header

        required property int index
        required property string title
        readonly property bool active: controller.step === index
        readonly property bool done: controller.step > index

        Layout.fillWidth: true
        spacing: 12

        Rectangle {
            implicitWidth: 24
            implicitHeight: 24
            radius: 12
            color: header.active || header.done ? ThemeExtensions.primaryColor : ThemeExtensions.textTertiary

            Label {
                anchors.centerIn: parent
                visible: !header.done
                text: String(header.index + 1)
                color: ThemeExtensions.surfaceColor
                font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
                Accessible.ignored: true
            }

            AppIcon {
                anchors.centerIn: parent
                visible: header.done
                icon: "M6 12 L10 16 L18 8"
                color: ThemeExtensions.surfaceColor
                size: 16
            }
        }

        Label {
            Layout.fillWidth: true
            text: header.title
            color: header.active ? ThemeExtensions.textPrimary : ThemeExtensions.textSecondary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeLarge)
            font.bold: header.active
            Accessible.name: "第" + (header.index + 1) + "步：" + header.title + (header.active ? "（当前）" : "")
        }
    }

    // Under the current step: its main button and "取消".
    component StepControls: RowLayout {
        id: controls

        required property string mainText

        Layout.topMargin: 8
        spacing: 12

        AppButton {
            objectName: "mainButton"
            variant: AppButton.Small
            text: controls.mainText
            pressedCallback: () => controller.submit()
        }

        Button {
            id: cancelButton

            objectName: "cancelButton"
            implicitHeight: 36
            leftPadding: 16
            rightPadding: 16
            text: "取消"
            onClicked: controller.cancel()
            Accessible.name: text
            Accessible.onPressAction: controller.cancel()

            contentItem: Text {
                text: cancelButton.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: ThemeExtensions.primaryColor
                font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
            }

            background: Rectangle {
                radius: 8
                color: cancelButton.down ? Qt.rgba(ThemeExtensions.primaryColor.r, ThemeExtensions.primaryColor.g,
                                                   ThemeExtensions.primaryColor.b, 0.12) : "transparent"
                border.width: 1
                border.color: ThemeExtensions.primaryColor
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "找回密码"
        }

        Flickable {
            id: scroller

            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: stepper.implicitHeight + 48
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: stepper

                objectName: "stepper"
                x: (scroller.width - width) / 2
                y: 24
                // A comfortable column on a wide window; the full width less margins on a narrow one.
                width: Math.min(scroller.width - 48, 480)
                spacing: 8

                StepHeader {
                    objectName: "emailStepHeader"
                    index: 0
                    title: "发送重置邮件"
                }

                // The first step's body beside the line that joins the two circles.
                Item {
                    Layout.fillWidth: true
                    implicitHeight: Math.max(emailStep.visible ? emailStep.implicitHeight + 8 : 0, 16)

                    Rectangle {
                        x: 11.5
                        width: 1
                        height: parent.height
                        color: ThemeExtensions.dividerColor
                    }

                    ColumnLayout {
                        id: emailStep

                        objectName: "emailStep"
                        x: 36
                        width: parent.width - 36
                        visible: controller.step === 0
                        spacing: 12

                        AppTextField {
                            id: emailField

                            objectName: "emailField"
                            Layout.fillWidth: true
                            Layout.topMargin: 8
                            label: "邮箱"
                            hintText: "请输入注册邮箱"
                            inputMethodHints: Qt.ImhEmailCharactersOnly
                            changedCallback: text => controller.email = text
                        }

                        Label {
                            objectName: "emailNote"
                            Layout.fillWidth: true
                            text: "系统将向您的邮箱发送验证码，验证码有效期为5分钟。"
                            wrapMode: Text.Wrap
                            color: ThemeExtensions.textTertiary
                            font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
                        }

                        StepControls {
                            mainText: "发送验证码"
                        }
                    }
                }

                StepHeader {
                    objectName: "resetStepHeader"
                    index: 1
                    title: "重置密码"
                }

                ColumnLayout {
                    id: resetStep

                    objectName: "resetStep"
                    Layout.fillWidth: true
                    Layout.leftMargin: 36
                    visible: controller.step === 1
                    spacing: 16

                    AppTextField {
                        id: codeField

                        objectName: "codeField"
                        Layout.fillWidth: true
                        Layout.topMargin: 8
                        label: "验证码"
                        hintText: "请输入邮件中的验证码"
                        changedCallback: text => controller.code = text
                    }

                    AppTextField {
                        id: newPasswordField

                        objectName: "newPasswordField"
                        Layout.fillWidth: true
                        label: "新密码"
                        hintText: "请输入新密码"
                        isPassword: true
                        changedCallback: text => controller.newPassword = text
                    }

                    AppTextField {
                        id: confirmationField

                        objectName: "confirmationField"
                        Layout.fillWidth: true
                        label: "确认密码"
                        hintText: "请再次输入新密码"
                        isPassword: true
                        showPasswordToggle: false
                        changedCallback: text => controller.confirmation = text
                    }

                    StepControls {
                        mainText: "确认重置"
                    }
                }
            }
        }
    }

    // The inputs show what the controller holds.
    Binding {
        target: emailField
        property: "text"
        value: controller.email
    }

    Binding {
        target: codeField
        property: "text"
        value: controller.code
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

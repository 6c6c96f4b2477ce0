import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// Sign-in and registration on one page ("/login" and "/register", both
// opening in sign-in mode): the account or the registration inputs, the
// password, the server address with its reachability, the switch between
// the modes, the password reset link, the agreement, the download link for
// the server software, and the submit button at the bottom.
Rectangle {
    id: page

    // The route's arguments: a map with "errorMessage" and "prefillAccount", or nothing.
    property var routeArguments
    // The registration's own inputs are made the first time the page switches
    // to it, then kept: the sign-in, shown first, does not wait for them.
    // What they hold lives in the controller.
    property bool registrationInputsMade: false
    readonly property bool registering: controller.registerMode

    onRegisteringChanged: {
        if (registering)
            registrationInputsMade = true;
    }

    function openWebSite() {
        const url = controller.webSiteUrl;
        if (url.toString().length === 0 || !Qt.openUrlExternally(url))
            ThemeExtensions.showErrorSnackBar(page, "无法打开链接");
    }

    color: ThemeExtensions.backgroundColor

    AuthPageController {
        id: controller

        objectName: "authController"
        routeArguments: page.routeArguments
        onServerPingStopRequested: serverConfig.stopTimer()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: controller.registerMode ? "注册" : "登录"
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

                Loader {
                    Layout.fillWidth: true
                    active: page.registrationInputsMade
                    visible: controller.registerMode

                    sourceComponent: AppTextField {
                        id: nicknameField

                        objectName: "nicknameField"
                        label: "昵称"
                        hintText: "请输入昵称"
                        errorText: controller.nicknameError
                        changedCallback: text => controller.nickname = text

                        Binding {
                            target: nicknameField
                            property: "text"
                            value: controller.nickname
                        }
                    }
                }

                Loader {
                    Layout.fillWidth: true
                    active: page.registrationInputsMade
                    visible: controller.registerMode

                    sourceComponent: AppTextField {
                        id: phoneField

                        objectName: "phoneField"
                        label: "手机号"
                        hintText: "请输入手机号"
                        inputMethodHints: Qt.ImhDialableCharactersOnly
                        errorText: controller.phoneError
                        changedCallback: text => controller.phone = text

                        Binding {
                            target: phoneField
                            property: "text"
                            value: controller.phone
                        }
                    }
                }

                Loader {
                    Layout.fillWidth: true
                    active: page.registrationInputsMade
                    visible: controller.registerMode

                    sourceComponent: AppTextField {
                        id: emailField

                        objectName: "emailField"
                        label: "邮箱"
                        hintText: "请输入邮箱"
                        inputMethodHints: Qt.ImhEmailCharactersOnly
                        errorText: controller.emailError
                        changedCallback: text => controller.email = text

                        Binding {
                            target: emailField
                            property: "text"
                            value: controller.email
                        }
                    }
                }

                AppTextField {
                    id: accountField

                    objectName: "accountField"
                    Layout.fillWidth: true
                    visible: !controller.registerMode
                    label: "账号"
                    hintText: "请输入手机号/邮箱"
                    errorText: controller.accountError
                    changedCallback: text => controller.account = text
                }

                // One field, holding the password of the mode shown.
                AppTextField {
                    id: passwordField

                    objectName: "passwordField"
                    Layout.fillWidth: true
                    label: "密码"
                    hintText: "请输入密码"
                    isPassword: true
                    errorText: controller.passwordError
                    changedCallback: text => {
                        if (controller.registerMode)
                            controller.registerPassword = text;
                        else
                            controller.password = text;
                    }
                    fieldSubmittedCallback: () => controller.submit()
                }

                // The server address view, without its save button. It reports
                // each ping and every address that answered; the page applies
                // the address when the user submits.
                ServerConfigWidget {
                    id: serverConfig

                    objectName: "serverConfig"
                    Layout.fillWidth: true
                    showSaveButton: false
                    configChangedCallback: (host, useHttps) => controller.onServerConfigChanged(host, useHttps)
                    pingResultCallback: ms => controller.onPingResult(ms)
                }

                RowLayout {
                    Layout.fillWidth: true

                    TextLink {
                        objectName: "modeSwitch"
                        // Registration is offered only while the site allows it; the way back always.
                        visible: controller.registerMode || controller.allowRegister
                        text: controller.registerMode ? "已有账号？去登录" : "没有账号？去注册"
                        Accessible.role: Accessible.Button
                        pressedCallback: () => controller.switchMode()
                    }

                    Item {
                        Layout.fillWidth: true
                    }

                    TextLink {
                        objectName: "forgotPasswordLink"
                        text: "找回密码"
                        Accessible.role: Accessible.Button
                        pressedCallback: () => CustomNavigator.of().pushNamed(AppRoutes.forgotPassword)
                    }
                }

                Flow {
                    objectName: "agreementRow"
                    Layout.fillWidth: true
                    spacing: 2

                    AppCheckBox {
                        id: agreement

                        objectName: "agreementCheckBox"
                        checked: controller.agreed
                        onToggled: controller.setAgreed(checked)
                        Accessible.name: "已阅读并同意《用户协议》和《隐私政策》"
                    }

                    Label {
                        height: agreement.height
                        verticalAlignment: Text.AlignVCenter
                        leftPadding: 4
                        text: "已阅读并同意"
                        color: ThemeExtensions.textSecondary
                        font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
                    }

                    TextLink {
                        objectName: "agreementTermsLink"
                        height: agreement.height
                        verticalAlignment: Text.AlignVCenter
                        text: "《用户协议》"
                        pressedCallback: () => CustomNavigator.of().pushNamed(AppRoutes.termsOfService)
                    }

                    Label {
                        height: agreement.height
                        verticalAlignment: Text.AlignVCenter
                        text: "和"
                        color: ThemeExtensions.textSecondary
                        font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
                    }

                    TextLink {
                        objectName: "agreementPrivacyLink"
                        height: agreement.height
                        verticalAlignment: Text.AlignVCenter
                        text: "《隐私政策》"
                        pressedCallback: () => CustomNavigator.of().pushNamed(AppRoutes.privacyPolicy)
                    }
                }

                TextLink {
                    objectName: "downloadLink"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 8
                    text: "前往【Brevant】官网，下载服务端软件"
                    Accessible.role: Accessible.Button
                    pressedCallback: () => page.openWebSite()
                }
            }
        }

        BottomActionBar {
            Layout.fillWidth: true

            LoadingButton {
                objectName: "submitButton"
                // As wide as the form on a wide window.
                width: Math.min(parent.width, form.width)
                anchors.horizontalCenter: parent.horizontalCenter
                text: controller.registerMode ? "注册" : "登录"
                isLoading: controller.isLoading
                pressedCallback: () => controller.submit()
            }
        }
    }

    // The inputs show what the controller holds (a prefilled account, the
    // other mode's password after a switch).
    Binding {
        target: accountField
        property: "text"
        value: controller.account
    }

    Binding {
        target: passwordField
        property: "text"
        value: controller.registerMode ? controller.registerPassword : controller.password
    }
}

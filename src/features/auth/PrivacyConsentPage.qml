import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// The first-run consent screen: what the client collects, links to the user
// agreement and the privacy policy, and the choice to agree (the splash page
// follows) or to leave the application.
Rectangle {
    id: page

    color: ThemeExtensions.backgroundColor

    PrivacyConsentController {
        id: controller

        objectName: "consentController"
        onFailed: message => ThemeExtensions.showErrorSnackBar(page, "保存失败：" + message)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        CachedImage {
            objectName: "consentLogo"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 24
            Layout.preferredWidth: 80
            Layout.preferredHeight: 80
            source: AppAssets.url("assets/images/logo-512.png")
            // Decoded for the box it is shown in, not at its 512 pixels.
            sourceSize: Qt.size(Math.ceil(Layout.preferredWidth * Screen.devicePixelRatio),
                                Math.ceil(Layout.preferredHeight * Screen.devicePixelRatio))
            fillMode: Image.PreserveAspectFit
            radius: 16
            Accessible.role: Accessible.Graphic
            Accessible.name: "Brevant"
        }

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Brevant"
            color: ThemeExtensions.textPrimary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeXL)
            font.bold: true
        }

        Label {
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "欢迎使用，请阅读并同意以下条款后继续"
            color: ThemeExtensions.textSecondary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
        }

        Rectangle {
            objectName: "consentPanel"
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 12
            color: ThemeExtensions.surfaceColor

            Flickable {
                id: scroller

                anchors.fill: parent
                anchors.margins: 16
                clip: true
                contentHeight: terms.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                ColumnLayout {
                    id: terms

                    width: scroller.width
                    spacing: 12

                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: "在使用本应用前，请您仔细阅读以下内容："
                        color: ThemeExtensions.textPrimary
                        font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                    }

                    Repeater {
                        model: [
                            "我们仅会基于消息通讯、消息推送等必要功能收集您的设备信息（如 Android ID、OAID、设备型号、操作系统版本等），用于保障消息准确送达。",
                            "在您点击\"同意\"之前，本应用及集成的第三方 SDK 不会收集您的设备标识、应用列表等个人信息。",
                            "您可以通过\"我的-设置-隐私政策\"随时查看完整的隐私政策，并了解个人信息的收集目的、方式和范围。"
                        ]

                        delegate: RowLayout {
                            required property string modelData

                            Layout.fillWidth: true
                            spacing: 8

                            Rectangle {
                                Layout.alignment: Qt.AlignTop
                                Layout.topMargin: 7
                                width: 6
                                height: 6
                                radius: 3
                                color: ThemeExtensions.primaryColor
                            }

                            Label {
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                                text: modelData
                                color: ThemeExtensions.textSecondary
                                font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
                            }
                        }
                    }

                    // "点击查看 《用户协议》 和 《隐私政策》": each title is a link.
                    Flow {
                        objectName: "consentLinks"
                        Layout.fillWidth: true

                        Label {
                            text: "点击查看 "
                            color: ThemeExtensions.textSecondary
                            font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
                        }

                        TextLink {
                            objectName: "termsLink"
                            text: "《用户协议》"
                            pressedCallback: () => CustomNavigator.of().pushNamed(AppRoutes.termsOfService)
                        }

                        Label {
                            text: " 和 "
                            color: ThemeExtensions.textSecondary
                            font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
                        }

                        TextLink {
                            objectName: "privacyLink"
                            text: "《隐私政策》"
                            pressedCallback: () => CustomNavigator.of().pushNamed(AppRoutes.privacyPolicy)
                        }
                    }
                }
            }
        }

        FilledButton {
            objectName: "agreeButton"
            Layout.fillWidth: true
            implicitHeight: 48
            text: "同意并继续"
            fillColor: ThemeExtensions.primaryColor
            labelColor: "#FFFFFF"
            isLoading: controller.saving
            pressedCallback: () => controller.agree()
        }

        Button {
            id: disagree

            objectName: "disagreeButton"
            Layout.fillWidth: true
            implicitHeight: 48
            text: "不同意并退出"
            enabled: !controller.saving
            onClicked: controller.disagree()
            Accessible.name: text
            Accessible.onPressAction: controller.disagree()

            contentItem: Text {
                text: disagree.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: ThemeExtensions.textSecondary
                font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
            }

            background: Rectangle {
                radius: 8
                color: "transparent"
                border.width: 1
                border.color: ThemeExtensions.borderColor
                opacity: disagree.enabled ? 1 : 0.5
            }
        }
    }
}

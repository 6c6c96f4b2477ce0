import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// One user's card as the signed-in user sees it: avatar, names and public
// profile, what the user keeps on a contact under "更多资料", and "发消息" or
// "添加到通讯录" (none on the own card). Its state lives in ContactDetailController.
Rectangle {
    id: page

    // The ContactModel the page was opened with.
    property var model
    readonly property alias controller: controller

    readonly property string malePath: "M15 14 A5 5 0 1 1 5 14 A5 5 0 1 1 15 14 M13.5 10.5 L20 4 M15 4 L20 4 L20 9"
    readonly property string femalePath: "M17 9 A5 5 0 1 1 7 9 A5 5 0 1 1 17 9 M12 14 L12 22 M8.5 18 L15.5 18"

    color: ThemeExtensions.surfaceColor
    Accessible.role: Accessible.Pane
    Accessible.name: "详细资料"

    ContactDetailController {
        id: controller

        objectName: "contactDetailController"
        argument: page.model
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "详细资料"
            actions: controller.isFriend ? [settingsAction] : []

            AppBarAction {
                id: settingsAction

                icon: "moreVert"
                tooltip: "联系人设置"
                pressedCallback: () => controller.openSettings()
            }
        }

        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: controller.hasContact
            clip: true
            contentHeight: body.implicitHeight + 32
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: body

                x: 16
                y: 16
                width: parent.width - 32
                spacing: 16

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 16

                    AvatarView {
                        id: avatarView

                        objectName: "contactDetailAvatar"
                        Layout.preferredWidth: 64
                        Layout.preferredHeight: 64
                        Layout.alignment: Qt.AlignTop
                        avatar: controller.avatar
                        name: controller.nickname
                        activeFocusOnTab: controller.avatar.length > 0
                        Accessible.role: Accessible.Button
                        Accessible.name: "头像"
                        Accessible.onPressAction: controller.tapAvatar()
                        Keys.onReturnPressed: controller.tapAvatar()
                        Keys.onSpacePressed: controller.tapAvatar()

                        TapHandler {
                            enabled: controller.avatar.length > 0
                            onTapped: controller.tapAvatar()
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4

                        RowLayout {
                            spacing: 8

                            Label {
                                objectName: "contactDetailName"
                                Layout.maximumWidth: body.width - 64 - 16 - 32
                                text: controller.displayName
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: ThemeExtensions.textPrimary
                                font.pixelSize: Math.round(ThemeExtensions.fontSizeXL)
                                font.bold: true
                            }

                            AppIcon {
                                objectName: "contactDetailGender"
                                visible: controller.genderIcon.length > 0
                                icon: controller.genderIcon === "male" ? page.malePath : page.femalePath
                                color: controller.genderIcon === "male" ? "#2196F3" : "#E91E63"
                                size: 24
                                Accessible.role: Accessible.Graphic
                                Accessible.name: controller.genderIcon === "male" ? "男" : "女"
                            }
                        }

                        Label {
                            objectName: "contactDetailNickname"
                            visible: controller.nicknameLine.length > 0
                            text: controller.nicknameLine
                            textFormat: Text.PlainText
                            color: ThemeExtensions.textTertiary
                            font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                        }

                        Label {
                            objectName: "contactDetailPhone"
                            text: controller.phoneLine
                            textFormat: Text.PlainText
                            color: ThemeExtensions.textTertiary
                            font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                        }

                        Label {
                            objectName: "contactDetailRegion"
                            visible: controller.regionLine.length > 0
                            text: controller.regionLine
                            textFormat: Text.PlainText
                            color: ThemeExtensions.textTertiary
                            font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                        }

                        Label {
                            objectName: "contactDetailSignature"
                            Layout.fillWidth: true
                            visible: controller.signatureLine.length > 0
                            text: controller.signatureLine
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignHCenter
                            color: ThemeExtensions.textTertiary
                            font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                        }
                    }
                }

                Rectangle {
                    visible: controller.moreRows.length > 0
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    color: ThemeExtensions.dividerColor
                }

                Label {
                    objectName: "contactDetailMoreTitle"
                    visible: controller.moreRows.length > 0
                    text: "更多资料"
                    textFormat: Text.PlainText
                    color: ThemeExtensions.textPrimary
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeLarge)
                    font.bold: true
                }

                Repeater {
                    model: controller.moreRows

                    delegate: RowLayout {
                        required property var modelData

                        objectName: "contactDetailRow_" + modelData.label
                        Layout.fillWidth: true
                        spacing: 16

                        Label {
                            Layout.alignment: Qt.AlignTop
                            text: modelData.label
                            textFormat: Text.PlainText
                            color: ThemeExtensions.textSecondary
                            font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                            font.bold: true
                        }

                        Label {
                            Layout.fillWidth: true
                            visible: modelData.tags.length === 0
                            text: modelData.value
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: ThemeExtensions.textPrimary
                            font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                        }

                        Flow {
                            Layout.fillWidth: true
                            visible: modelData.tags.length > 0
                            spacing: 8

                            Repeater {
                                model: modelData.tags

                                delegate: Rectangle {
                                    required property string modelData

                                    width: chip.implicitWidth + 16
                                    height: chip.implicitHeight + 8
                                    radius: 12
                                    color: Qt.rgba(ThemeExtensions.primaryColor.r, ThemeExtensions.primaryColor.g,
                                                   ThemeExtensions.primaryColor.b, 0.2)
                                    border.width: 1
                                    border.color: Qt.rgba(ThemeExtensions.primaryColor.r,
                                                          ThemeExtensions.primaryColor.g,
                                                          ThemeExtensions.primaryColor.b, 0.5)

                                    Label {
                                        id: chip

                                        anchors.centerIn: parent
                                        text: parent.modelData
                                        textFormat: Text.PlainText
                                        color: ThemeExtensions.primaryColor
                                        font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        BottomActionBar {
            Layout.fillWidth: true
            visible: controller.hasContact && controller.buttonText.length > 0

            AppButton {
                objectName: "contactDetailButton"
                text: controller.buttonText
                borderRadius: 8
                pressedCallback: () => controller.pressButton()
            }
        }
    }
}

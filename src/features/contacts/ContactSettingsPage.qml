import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// The settings of one contact ("/contact-settings"): the notes the user keeps
// on the contact (remark name, phones, tags, memo), each with its value in
// place of the chevron, then sharing the card, reporting, the block switch
// and deleting. Its state lives in ContactSettingsController.
Rectangle {
    id: page

    // The ContactModel the page was opened with.
    property var model
    readonly property alias controller: controller

    color: ThemeExtensions.backgroundColor
    Accessible.role: Accessible.Pane
    Accessible.name: "设置"

    ContactSettingsController {
        id: controller

        objectName: "contactSettingsController"
        argument: page.model
    }

    // A row's value at its end, where the chevron would stand.
    component RowValue: Label {
        property string value

        text: value
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        horizontalAlignment: Text.AlignRight
        color: ThemeExtensions.textTertiary
        font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
        Accessible.ignored: true
    }

    Component {
        id: remarkValue

        RowValue {
            objectName: "remarkValue"
            width: Math.min(implicitWidth, page.width / 2)
            value: controller.remarkName
        }
    }

    Component {
        id: phoneValue

        RowValue {
            objectName: "phoneValue"
            width: Math.min(implicitWidth, page.width / 2)
            value: controller.phonesText
        }
    }

    Component {
        id: tagValue

        RowValue {
            objectName: "tagValue"
            width: Math.min(implicitWidth, page.width / 2)
            value: controller.tagsText
        }
    }

    Component {
        id: memoValue

        RowValue {
            objectName: "memoValue"
            width: Math.min(implicitWidth, page.width / 2)
            value: controller.memo
        }
    }

    Text {
        id: deleteFont

        visible: false
        font.pixelSize: Math.round(ThemeExtensions.fontSizeLarge)
        font.weight: Font.Normal
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "设置"
        }

        Flickable {
            objectName: "contactSettingsList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: body.implicitHeight + 32
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: body

                x: 16
                y: 8
                width: parent.width - 32
                spacing: 8

                SectionWidget {
                    objectName: "basicSection"
                    width: body.width
                    title: "基础设置"

                    SettingsMenuItem {
                        objectName: "remarkRow"
                        title: "备注名"
                        trailing: controller.remarkName.length > 0 ? remarkValue : null
                        tapCallback: () => controller.editRemark()
                        Accessible.description: controller.remarkName
                    }

                    SettingsMenuItem {
                        objectName: "phoneRow"
                        title: "电话"
                        trailing: controller.phonesText.length > 0 ? phoneValue : null
                        tapCallback: () => controller.editPhone()
                        Accessible.description: controller.phonesText
                    }

                    SettingsMenuItem {
                        objectName: "tagRow"
                        title: "标签"
                        trailing: controller.tagsText.length > 0 ? tagValue : null
                        tapCallback: () => controller.editTags()
                        Accessible.description: controller.tagsText
                    }

                    SettingsMenuItem {
                        objectName: "memoRow"
                        title: "备忘"
                        trailing: controller.memo.length > 0 ? memoValue : null
                        tapCallback: () => controller.editMemo()
                        Accessible.description: controller.memo
                    }
                }

                SectionWidget {
                    objectName: "moreSection"
                    width: body.width
                    title: "更多操作"

                    SettingsMenuItem {
                        objectName: "shareRow"
                        title: "分享名片"
                        tapCallback: () => controller.shareContact()
                    }

                    SettingsMenuItem {
                        objectName: "reportRow"
                        title: "举报该用户"
                        tapCallback: () => controller.openReport()
                    }

                    SettingsSwitchTile {
                        objectName: "blockTile"
                        title: "加入黑名单"
                        value: controller.isBlocked
                        changedCallback: value => controller.changeBlock(value)
                    }

                    SettingsMenuItem {
                        objectName: "deleteRow"
                        title: "删除联系人"
                        titleStyle: ({
                                "font": deleteFont.font,
                                "color": "#F44336"
                            })
                        tapCallback: () => controller.deleteContact()
                    }
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// Editing the phone numbers saved on a contact: a field with "添加", the
// working list with a delete button per number, and "完成", which saves the
// list. Back leaves the saved numbers as they were. Its state lives in
// PhoneEditorController.
Rectangle {
    id: page

    // The contact's user id.
    property string userId
    // The contact's phones: a list of strings, or undefined.
    property var phones
    readonly property alias controller: controller

    color: ThemeExtensions.backgroundColor
    Accessible.role: Accessible.Pane
    Accessible.name: "编辑电话"

    PhoneEditorController {
        id: controller

        objectName: "phoneEditorController"
        userId: page.userId
        phones: page.phones
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "编辑电话"
            actions: [
                AppBarAction {
                    objectName: "phoneDoneAction"
                    type: AppBarAction.Text
                    text: "完成"
                    pressedCallback: () => controller.save()
                }
            ]
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 10

            OutlinedTextField {
                id: field

                objectName: "phoneField"
                focus: true
                Layout.fillWidth: true
                hintText: "请输入电话"
                text: controller.text
                onEdited: text => controller.text = text
                onSubmitted: controller._addPhone()
            }

            AppButton {
                objectName: "addPhoneButton"
                variant: AppButton.Small
                text: "添加"
                pressedCallback: () => controller._addPhone()
            }
        }

        ListView {
            objectName: "phoneList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: controller.workingList
            boundsBehavior: Flickable.StopAtBounds

            delegate: Rectangle {
                id: row

                required property string modelData
                required property int index

                objectName: "phoneRow_" + index
                width: ListView.view.width
                height: 56
                color: ThemeExtensions.surfaceColor

                Label {
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.right: removeButton.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: ThemeExtensions.textPrimary
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeLarge)
                }

                IconButton {
                    id: removeButton

                    objectName: "removePhoneButton"
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    icon.name: "delete"
                    icon.color: "#F44336"
                    tooltip: "删除 " + row.modelData
                    onClicked: controller._removePhone(row.modelData)
                }

                // 1 px high, the line itself half as thick.
                Item {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 1

                    Rectangle {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        height: 0.5
                        color: ThemeExtensions.dividerColor
                    }
                }
            }
        }
    }
}

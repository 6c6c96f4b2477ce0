import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// The body of a conversation's menu sheet: pin, mute and delete, each row an
// icon and a text. A row closes the sheet with its action's name ("top",
// "mute", "delete"); the list's controller runs it.
ColumnLayout {
    id: sheet

    property bool isTop: false
    property bool isMute: false

    objectName: "conversationMenuSheet"
    spacing: 0

    Repeater {
        model: [
            { action: "top", label: sheet.isTop ? "取消置顶" : "置顶",
              icon: sheet.isTop ? "pushPinFilled" : "pushPin" },
            { action: "mute", label: sheet.isMute ? "取消免打扰" : "消息免打扰",
              icon: sheet.isMute ? "notificationsOff" : "notificationsOutlined" },
            { action: "delete", label: "删除会话", icon: "deleteForever" }
        ]

        delegate: ItemDelegate {
            required property var modelData

            objectName: "menu_" + modelData.action
            Layout.fillWidth: true
            implicitHeight: 52
            focusPolicy: Qt.TabFocus
            Accessible.name: modelData.label
            onClicked: ModalRoute.close(modelData.action)

            contentItem: RowLayout {
                spacing: 16

                AppIcon {
                    icon: modelData.icon
                    size: 22
                    color: modelData.action === "delete" ? "#F44336" : ThemeExtensions.textSecondary
                    Accessible.ignored: true
                }
                Label {
                    Layout.fillWidth: true
                    text: modelData.label
                    color: ThemeExtensions.textPrimary
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import "cloud_file_icon_paths.js" as CloudFileIconPaths
import Brevant

// The members of one shared folder in a bottom sheet: the header, the member
// rows (role chips; a delete button for every role but "admin"), and
// "关闭" / "添加成员". It opens at 0.7 of the sheet's 90 % cap of the window
// and its handle drags it between 0.5 and 0.9 of that height.
Item {
    id: sheet

    property var folder: ({})
    // How much of the room the sheet is given it takes.
    property real fraction: initialFraction
    readonly property real initialFraction: 0.7
    readonly property real minFraction: 0.5
    readonly property real maxFraction: 0.9
    // The bound: the bottom sheet's own cap, 90 % of the window.
    readonly property real availableHeight: (Window.window ? Window.window.height : 800) * 0.9

    signal removeRequested(var member)

    function dragTo(newFraction) {
        sheet.fraction = Math.max(sheet.minFraction, Math.min(sheet.maxFraction, newFraction));
    }

    objectName: "membersSheet"
    implicitWidth: 360
    implicitHeight: availableHeight * fraction
    Accessible.role: Accessible.Pane
    Accessible.name: "成员管理 - " + (folder.name || "")

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The strip under the sheet's handle: dragging it resizes the sheet.
        Item {
            objectName: "membersDragHandle"
            Layout.fillWidth: true
            Layout.preferredHeight: 12

            MouseArea {
                property real pressY: 0
                property real pressFraction: 0

                anchors.fill: parent
                cursorShape: Qt.SizeVerCursor
                onPressed: mouse => {
                    pressY = mapToItem(null, 0, mouse.y).y;
                    pressFraction = sheet.fraction;
                }
                onPositionChanged: mouse => {
                    const moved = pressY - mapToItem(null, 0, mouse.y).y;
                    sheet.dragTo(pressFraction + moved / sheet.availableHeight);
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 8
            spacing: 12

            CloudFileIcon {
                name: "people"
                size: 24
                color: ThemeExtensions.primaryColor
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Label {
                    objectName: "membersTitle"
                    Layout.fillWidth: true
                    text: "成员管理 - " + (sheet.folder.name || "")
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: ThemeExtensions.textPrimary
                    font.pixelSize: ThemeExtensions.fontSizeLarge
                    font.bold: true
                }

                Label {
                    text: (sheet.folder.memberCount || 0) + " 个成员"
                    color: ThemeExtensions.textTertiary
                    font.pixelSize: ThemeExtensions.fontSizeSmall
                }
            }

            IconButton {
                objectName: "membersClose"
                padding: 8
                tooltip: "关闭"
                icon.name: CloudFileIconPaths.drivePaths["close"]
                icon.color: ThemeExtensions.textSecondary
                onClicked: sheet.ModalRoute.close()
            }
        }

        ListView {
            id: memberList

            objectName: "memberList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: sheet.folder.members || []
            Accessible.role: Accessible.List
            Accessible.name: "成员"
            delegate: RowLayout {
                id: memberRow

                required property var modelData

                width: memberList.width
                height: 60
                spacing: 12

                Rectangle {
                    Layout.leftMargin: 16
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    radius: 20
                    color: Qt.rgba(ThemeExtensions.primaryColor.r, ThemeExtensions.primaryColor.g,
                                   ThemeExtensions.primaryColor.b, 0.12)

                    Text {
                        anchors.centerIn: parent
                        text: memberRow.modelData.initial
                        color: ThemeExtensions.primaryColor
                        font.bold: true
                        font.pixelSize: 16
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    Label {
                        Layout.fillWidth: true
                        text: memberRow.modelData.userName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: ThemeExtensions.textPrimary
                        font.pixelSize: ThemeExtensions.fontSizeMedium
                    }

                    Label {
                        Layout.fillWidth: true
                        text: memberRow.modelData.userId
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: ThemeExtensions.textTertiary
                        font.pixelSize: ThemeExtensions.fontSizeSmall
                    }
                }

                Rectangle {
                    objectName: "roleChip"
                    implicitWidth: roleLabel.implicitWidth + 16
                    implicitHeight: roleLabel.implicitHeight + 6
                    radius: 8
                    color: Qt.rgba(memberRow.modelData.roleColor.r, memberRow.modelData.roleColor.g,
                                   memberRow.modelData.roleColor.b, 0.12)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: roleLabel.text

                    Label {
                        id: roleLabel

                        anchors.centerIn: parent
                        text: memberRow.modelData.roleLabel
                        color: memberRow.modelData.roleColor
                        font.pixelSize: ThemeExtensions.fontSizeSmall
                    }
                }

                IconButton {
                    objectName: "removeMember"
                    Layout.rightMargin: 8
                    visible: memberRow.modelData.removable
                    padding: 8
                    tooltip: "移除 " + memberRow.modelData.userName
                    icon.name: CloudFileIconPaths.drivePaths["delete_outline"]
                    icon.color: "#F44336"
                    onClicked: sheet.removeRequested(memberRow.modelData)
                }

                Item {
                    visible: !memberRow.modelData.removable
                    Layout.preferredWidth: 48
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12

            Button {
                id: closeButton

                objectName: "membersCloseButton"
                Layout.fillWidth: true
                text: "关闭"
                Accessible.name: text
                Accessible.onPressAction: sheet.ModalRoute.close()
                onClicked: sheet.ModalRoute.close()
                background: Rectangle {
                    radius: 8
                    color: "transparent"
                    border.color: ThemeExtensions.dividerColor
                }
                contentItem: Label {
                    text: closeButton.text
                    horizontalAlignment: Text.AlignHCenter
                    color: ThemeExtensions.textPrimary
                    font.pixelSize: ThemeExtensions.fontSizeMedium
                }
            }

            FilledButton {
                objectName: "addMemberButton"
                Layout.fillWidth: true
                text: "添加成员"
                pressedCallback: () => sheet.ModalRoute.close("add")
            }
        }
    }
}

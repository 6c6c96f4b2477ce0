import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import "cloud_file_icon_paths.js" as CloudFileIconPaths
import Brevant

// The shared folders the user belongs to: loading, the empty state or the
// folder cards (members, date, the first members' initials), each with its
// menu (members, leave); the members sheet with roles, adding and removing
// members; and the button that creates a folder. The sheets and dialogs keep
// the folder they were opened for.
Rectangle {
    id: page

    readonly property alias pageState: sharedState
    // The folder the menu, the members sheet and the dialogs were opened for.
    property var sheetFolder: ({})

    function showFolderMenu(folder) {
        page.sheetFolder = folder;
        BottomSheetUtils.showSimpleBottomSheet(page, folderMenu).then(choice => {
                if (choice === "members")
                    page.showMembers(folder);
                else if (choice === "leave")
                    page.confirmLeave(folder);
            });
    }

    function confirmLeave(folder) {
        DialogUtils.showDialog(page, confirmDialog, true, {
                "title": "退出共享",
                "iconName": "exit_to_app",
                "iconColor": "#FF9800",
                "message": "确定要退出\"" + folder.name + "\"共享文件夹吗？",
                "confirmText": "退出",
                "confirmColor": "#FF9800"
            }).then(ok => {
                if (ok === true)
                    sharedState.leave(folder.folderId);
            });
    }

    function showMembers(folder) {
        page.sheetFolder = folder;
        BottomSheetUtils.showSimpleBottomSheet(page, membersSheet).then(choice => {
                if (choice === "add")
                    page.showAddMember(folder);
            });
    }

    function confirmRemove(folder, member) {
        DialogUtils.showDialog(page, confirmDialog, true, {
                "title": "确认移除",
                "iconName": "warning",
                "message": "确定要移除该成员吗？",
                "confirmText": "移除"
            }).then(ok => {
                if (ok === true)
                    sharedState.removeMember(folder.folderId, member.userId);
            });
    }

    function showAddMember(folder) {
        DialogUtils.showDialog(page, addMemberDialog, true, {
                "folderId": folder.folderId
            });
    }

    function showCreate() {
        DialogUtils.showDialog(page, createDialog, true);
    }

    color: ThemeExtensions.backgroundColor
    Accessible.role: Accessible.Pane
    Accessible.name: "共享文件夹"

    SharedFoldersPageState {
        id: sharedState

        objectName: "sharedFoldersState"
        context: page
    }

    Component.onCompleted: sharedState.load()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "共享文件夹"
            actions: [
                AppBarAction {
                    type: AppBarAction.Icon
                    icon: CloudFileIconPaths.drivePaths["refresh"]
                    tooltip: "刷新"
                    pressedCallback: () => sharedState.load()
                }
            ]
        }

        SafePageBody {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Item {
                id: body

                anchors.fill: parent

                ProgressRing {
                    objectName: "loadingIndicator"
                    anchors.centerIn: parent
                    width: 36
                    height: 36
                    color: ThemeExtensions.primaryColor
                    visible: sharedState.loading
                    Accessible.role: Accessible.ProgressBar
                    Accessible.name: "加载中"
                }

                ColumnLayout {
                    objectName: "emptyState"
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 64, 320)
                    visible: sharedState.showsEmptyState
                    spacing: 12

                    Rectangle {
                        Layout.alignment: Qt.AlignHCenter
                        width: 120
                        height: 120
                        radius: 60
                        gradient: Gradient {
                            GradientStop {
                                position: 0
                                color: "#E3F2FD"
                            }
                            GradientStop {
                                position: 1
                                color: "#BBDEFB"
                            }
                        }

                        CloudFileIcon {
                            anchors.centerIn: parent
                            name: "folder_shared"
                            size: 56
                            color: "#2196F3"
                        }
                    }

                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: "暂无共享文件夹"
                        color: ThemeExtensions.textPrimary
                        font.pixelSize: ThemeExtensions.fontSizeXL
                        font.bold: true
                    }

                    Label {
                        Layout.fillWidth: true
                        text: "点击下方按钮创建共享文件夹\n与团队成员共享文件"
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        color: ThemeExtensions.textTertiary
                        font.pixelSize: ThemeExtensions.fontSizeMedium
                    }
                }

                ListView {
                    id: folderList

                    objectName: "folderList"
                    anchors.fill: parent
                    visible: !sharedState.loading && !sharedState.showsEmptyState
                    clip: true
                    topMargin: 8
                    bottomMargin: 88
                    spacing: 8
                    model: sharedState.folders
                    boundsBehavior: Flickable.DragOverBounds
                    Accessible.role: Accessible.List
                    Accessible.name: "共享文件夹列表"
                    onDragEnded: if (contentY - originY < -64)
                        sharedState.load()
                    delegate: SharedFolderCard {
                        width: folderList.width - 24
                        x: 12
                        onOpened: folder => sharedState.openFolder(folder.folderId, folder.name)
                        onMenuRequested: folder => page.showFolderMenu(folder)
                    }
                }
            }
        }
    }

    // The extended button that creates a folder.
    RoundButton {
        id: createButton

        objectName: "createButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        height: 48
        radius: 16
        text: "创建"
        Accessible.name: "创建"
        Accessible.onPressAction: page.showCreate()
        onClicked: page.showCreate()
        background: Rectangle {
            radius: 16
            color: ThemeExtensions.primaryColor
        }
        contentItem: RowLayout {
            spacing: 8

            CloudFileIcon {
                name: "add"
                size: 20
                color: "white"
            }

            Label {
                text: createButton.text
                color: "white"
                font.pixelSize: ThemeExtensions.fontSizeMedium
                font.bold: true
            }
        }
    }

    Component {
        id: confirmDialog

        DriveConfirmDialog {
        }
    }

    Component {
        id: folderMenu

        ColumnLayout {
            objectName: "folderMenu"
            spacing: 0

            CloudSheetRow {
                objectName: "membersRow"
                text: "管理成员"
                subtitle: page.sheetFolder.memberCount + " 个成员"
                iconName: "people"
                iconColor: "#2196F3"
                choice: "members"
            }

            CloudSheetRow {
                objectName: "leaveRow"
                text: "退出共享"
                subtitle: "离开此共享文件夹"
                iconName: "exit_to_app"
                iconColor: "#FF9800"
                choice: "leave"
            }

            Item {
                Layout.preferredHeight: 16
            }
        }
    }

    Component {
        id: membersSheet

        SharedMembersSheet {
            folder: page.sheetFolder
            onRemoveRequested: member => page.confirmRemove(folder, member)
        }
    }

    Component {
        id: addMemberDialog

        SharedMemberAddDialog {
            pageState: sharedState
        }
    }

    Component {
        id: createDialog

        SharedFolderCreateDialog {
            pageState: sharedState
        }
    }
}

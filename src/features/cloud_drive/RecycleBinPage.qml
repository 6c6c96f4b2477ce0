import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import "cloud_file_icon_paths.js" as CloudFileIconPaths
import Brevant

// The drive's deleted entries: loading, the empty state or one card per
// entry (its type's icon, "删除于" and how long ago, the size), with restore
// (at once) and delete for ever (after asking) on each card, the options
// sheet on a tap, and the sweep that empties the bin (after asking) while
// entries show. The page closes with true once something came back into the
// drive or the bin was emptied.
Rectangle {
    id: page

    readonly property alias pageState: binState
    // The entry the options sheet was opened for.
    property var sheetEntry: ({})

    function close() {
        CustomNavigator.of().pop(binState.driveChanged);
    }

    function showOptions(objectId) {
        page.sheetEntry = binState.entry(objectId);
        BottomSheetUtils.showSimpleBottomSheet(page, optionsSheet).then(choice => {
            if (choice === "restore")
                binState.restore(objectId);
            else if (choice === "delete")
                page.confirmDelete(objectId);
        });
    }

    function confirmDelete(objectId) {
        const entry = binState.entry(objectId);
        if (entry.objectId === undefined)
            return;
        DialogUtils.showDialog(page, confirmDialog, true, {
            "title": "确认永久删除",
            "iconName": "warning",
            "message": "确定要永久删除以下文件吗？",
            "entryName": entry.name,
            "entryIcon": entry.iconName,
            "entryColor": entry.iconColor,
            "warning": "此操作不可恢复！",
            "confirmText": "永久删除"
        }).then(ok => {
            if (ok === true)
                binState.permanentDelete(objectId);
        });
    }

    function confirmEmpty() {
        DialogUtils.showDialog(page, confirmDialog, true, {
            "title": "清空回收站",
            "iconName": "delete_sweep",
            "message": "确定要清空回收站吗？",
            "detail": "将永久删除 " + binState.count + " 个文件",
            "warning": "此操作不可恢复！",
            "confirmText": "清空"
        }).then(ok => {
            if (ok === true)
                binState.emptyBin();
        });
    }

    color: ThemeExtensions.backgroundColor
    Accessible.role: Accessible.Pane
    Accessible.name: "回收站"

    RecycleBinPageState {
        id: binState

        objectName: "recycleBinState"
        context: page
    }

    Component.onCompleted: binState.load()

    AppBarAction {
        id: sweepAction

        type: AppBarAction.Icon
        icon: CloudFileIconPaths.drivePaths["delete_sweep"]
        color: "#F44336"
        tooltip: "清空回收站"
        pressedCallback: () => page.confirmEmpty()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "回收站"
            actions: binState.canEmpty ? [sweepAction] : []
            leading: Component {
                IconButton {
                    objectName: "appBarBackButton"
                    padding: 12
                    tooltip: "返回"
                    icon.name: CloudFileIconPaths.drivePaths["arrow_back"]
                    icon.color: ThemeProvider.isLandscape ? ThemeExtensions.textPrimary : ThemeExtensions.surfaceColor
                    onClicked: page.close()
                }
            }
        }

        SafePageBody {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Item {
                anchors.fill: parent

                ProgressRing {
                    objectName: "loadingIndicator"
                    anchors.centerIn: parent
                    width: 36
                    height: 36
                    color: ThemeExtensions.primaryColor
                    visible: binState.loading
                    Accessible.role: Accessible.ProgressBar
                    Accessible.name: "加载中"
                }

                ColumnLayout {
                    objectName: "emptyState"
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 64, 320)
                    visible: binState.showsEmptyState
                    spacing: 12

                    Rectangle {
                        Layout.alignment: Qt.AlignHCenter
                        width: 120
                        height: 120
                        radius: 60
                        gradient: Gradient {
                            GradientStop {
                                position: 0
                                color: "#E8F5E9"
                            }
                            GradientStop {
                                position: 1
                                color: "#C8E6C9"
                            }
                        }

                        CloudFileIcon {
                            anchors.centerIn: parent
                            name: "delete_outline"
                            size: 56
                            color: "#4CAF50"
                        }
                    }

                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: "回收站空空如也"
                        color: ThemeExtensions.textPrimary
                        font.pixelSize: ThemeExtensions.fontSizeXL
                        font.bold: true
                    }

                    Label {
                        Layout.fillWidth: true
                        text: "删除的文件将在此处显示\n方便您恢复或永久删除"
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        color: ThemeExtensions.textTertiary
                        font.pixelSize: ThemeExtensions.fontSizeMedium
                    }
                }

                ListView {
                    id: binList

                    objectName: "binList"
                    anchors.fill: parent
                    visible: !binState.loading && !binState.showsEmptyState
                    clip: true
                    topMargin: 8
                    bottomMargin: 8
                    spacing: 8
                    model: binState.model
                    reuseItems: true
                    boundsBehavior: Flickable.DragOverBounds
                    Accessible.role: Accessible.List
                    Accessible.name: "已删除的文件"
                    onDragEnded: if (contentY - originY < -64)
                        binState.load()
                    delegate: RecycleBinCard {
                        width: binList.width - 24
                        x: 12
                        onOptionsRequested: objectId => page.showOptions(objectId)
                        onRestoreRequested: objectId => binState.restore(objectId)
                        onDeleteRequested: objectId => page.confirmDelete(objectId)
                    }
                }
            }
        }
    }

    Component {
        id: confirmDialog

        DriveConfirmDialog {}
    }

    Component {
        id: optionsSheet

        ColumnLayout {
            objectName: "binOptionsSheet"
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 8
                spacing: 12

                Rectangle {
                    Layout.preferredWidth: 48
                    Layout.preferredHeight: 48
                    radius: 10
                    color: Qt.rgba(page.sheetEntry.iconColor.r, page.sheetEntry.iconColor.g,
                                   page.sheetEntry.iconColor.b, 0.12)

                    CloudFileIcon {
                        anchors.centerIn: parent
                        name: page.sheetEntry.iconName || ""
                        size: 26
                        color: page.sheetEntry.iconColor
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    Label {
                        Layout.fillWidth: true
                        text: page.sheetEntry.name || ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: ThemeExtensions.textPrimary
                        font.pixelSize: ThemeExtensions.fontSizeLarge
                        font.weight: Font.Medium
                    }

                    Label {
                        objectName: "deletedAt"
                        text: "删除于 " + (page.sheetEntry.absoluteTime || "")
                        color: ThemeExtensions.textTertiary
                        font.pixelSize: ThemeExtensions.fontSizeSmall
                    }
                }
            }

            CloudSheetRow {
                text: "恢复文件"
                subtitle: "将文件恢复到原位置"
                iconName: "restore"
                iconColor: "#4CAF50"
                choice: "restore"
            }

            CloudSheetRow {
                text: "永久删除"
                subtitle: "删除后无法恢复"
                iconName: "delete_forever"
                iconColor: "#F44336"
                titleColor: "#F44336"
                choice: "delete"
            }

            Item {
                Layout.preferredHeight: 16
            }
        }
    }
}

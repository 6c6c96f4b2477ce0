import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import "cloud_file_icon_paths.js" as CloudFileIconPaths
import Brevant

// The cloud drive tab: the app bar (the notification bell, the grid/list
// switch, the transfer manager, the shared folders and the recycle bin) over
// the file list, which loads again after the bin gave something back. The
// page owns the drive's upload queue; the list queues into it. Left Control
// or left Meta with F opens the search.
Rectangle {
    id: page

    // Room kept free at the bottom for the narrow layout's floating tab bar;
    // the list's add button and its last entries keep clear of it.
    property real bottomPadding: 0
    readonly property bool isGridView: pageState.isGridView
    readonly property alias fileList: fileList
    readonly property alias transferProvider: transferProvider
    readonly property alias pageState: pageState

    function toggleGridView() {
        pageState.toggleGridView();
    }

    color: ThemeExtensions.surfaceColor
    Accessible.role: Accessible.Pane
    Accessible.name: "网盘"

    CloudDrivePageState {
        id: pageState

        objectName: "cloudDrivePageState"
        context: page
    }

    TransferProvider {
        id: transferProvider
    }

    CloudFileListConfig {
        id: listConfig

        rootFolderId: ""
        rootTitle: "网盘"
        isGridView: pageState.isGridView
    }

    Connections {
        target: pageState

        function onDriveContentsChanged() {
            fileList.listState.refreshFiles();
        }
    }

    Component.onCompleted: {
        pageState.start();
        // Once the page stands in its window: the shortcut's keys come to the focus.
        Qt.callLater(() => keyScope.forceActiveFocus());
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "网盘"
            leading: Component {
                NotificationCenterEntry {}
            }
            actions: [
                AppBarAction {
                    type: AppBarAction.Icon
                    icon: CloudFileIconPaths.drivePaths[pageState.isGridView ? "view_list" : "grid_view"]
                    tooltip: pageState.isGridView ? "切换为列表视图" : "切换为网格视图"
                    pressedCallback: () => pageState.toggleGridView()
                },
                AppBarAction {
                    // No tooltip; assistive technology still hears what it opens.
                    type: AppBarAction.Custom
                    customWidget: Component {
                        IconButton {
                            objectName: "transferManagerAction"
                            padding: 12
                            icon.name: CloudFileIconPaths.drivePaths["cloud_upload"]
                            icon.color: ThemeProvider.isLandscape ? ThemeExtensions.textPrimary
                                                                  : ThemeExtensions.surfaceColor
                            Accessible.name: "传输管理"
                            onClicked: pageState.toggleTransferManager()
                        }
                    }
                },
                AppBarAction {
                    type: AppBarAction.Icon
                    icon: CloudFileIconPaths.drivePaths["folder_shared"]
                    tooltip: "共享文件夹"
                    pressedCallback: () => pageState.openSharedFolders()
                },
                AppBarAction {
                    type: AppBarAction.Icon
                    icon: CloudFileIconPaths.drivePaths["delete_outline"]
                    tooltip: "回收站"
                    pressedCallback: () => pageState.openRecycleBin()
                }
            ]
        }

        FocusScope {
            id: keyScope

            objectName: "cloudDriveKeyScope"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Keys.onPressed: event => {
                event.accepted = pageState.handleKeyPress(event.key, event.nativeScanCode);
            }
            Keys.onReleased: event => pageState.handleKeyRelease(event.key, event.nativeScanCode)
            onActiveFocusChanged: if (!activeFocus)
                pageState.releaseAllKeys()

            SafePageBody {
                anchors.fill: parent
                includeBottomInset: false

                CloudFileListView {
                    id: fileList

                    objectName: "cloudFileList"
                    anchors.fill: parent
                    config: listConfig
                    transferProvider: transferProvider
                    bottomInset: page.bottomPadding
                }
            }
        }
    }
}

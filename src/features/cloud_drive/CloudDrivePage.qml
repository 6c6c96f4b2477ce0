import QtQuick
import QtQuick.Layouts
import Brevant

// The cloud drive tab: the app bar with the grid/list switch over the file
// list. The page owns the drive's upload queue; the list queues into it.
Rectangle {
    id: page

    // Room kept free at the bottom for the narrow layout's floating tab bar;
    // the list's add button and its last entries keep clear of it.
    property real bottomPadding: 0
    property bool isGridView: false
    readonly property alias fileList: fileList
    readonly property alias transferProvider: transferProvider

    function toggleGridView() {
        page.isGridView = !page.isGridView;
    }

    color: ThemeExtensions.surfaceColor
    Accessible.role: Accessible.Pane
    Accessible.name: "网盘"

    TransferProvider {
        id: transferProvider
    }

    CloudFileListConfig {
        id: listConfig

        rootFolderId: ""
        rootTitle: "网盘"
        isGridView: page.isGridView
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "网盘"
            actions: [
                AppBarAction {
                    type: AppBarAction.Icon
                    // view_list while the grid shows, grid_view while the list does.
                    icon: page.isGridView ? "M4 6 H20 M4 12 H20 M4 18 H20"
                                          : "M4 4 H10 V10 H4 Z M14 4 H20 V10 H14 Z M4 14 H10 V20 H4 Z M14 14 H20 V20 H14 Z"
                    tooltip: page.isGridView ? "切换为列表视图" : "切换为网格视图"
                    pressedCallback: () => page.toggleGridView()
                }
            ]
        }

        CloudFileListView {
            id: fileList

            objectName: "cloudFileList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            config: listConfig
            transferProvider: transferProvider
            bottomInset: page.bottomPadding
        }
    }
}

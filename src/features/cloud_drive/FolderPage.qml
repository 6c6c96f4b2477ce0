import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// One drive folder on a page of its own (a shared folder opened from its
// card): the app bar titled with its name over the file list started at
// that folder, with the page's own upload queue.
Rectangle {
    id: page

    // {folderId, folderName} as pushed.
    property var routeArguments: ({})
    readonly property string folderId: routeArguments && typeof routeArguments.folderId === "string"
                                       ? routeArguments.folderId : ""
    readonly property string folderName: routeArguments && typeof routeArguments.folderName === "string"
                                         ? routeArguments.folderName : ""
    readonly property alias fileList: fileList

    color: ThemeExtensions.surfaceColor
    Accessible.role: Accessible.Pane
    Accessible.name: folderName

    TransferProvider {
        id: transferProvider
    }

    CloudFileListConfig {
        id: listConfig

        rootFolderId: page.folderId
        rootTitle: page.folderName
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: page.folderName
        }

        SafePageBody {
            Layout.fillWidth: true
            Layout.fillHeight: true
            includeBottomInset: false

            CloudFileListView {
                id: fileList

                objectName: "cloudFileList"
                anchors.fill: parent
                config: listConfig
                transferProvider: transferProvider
            }
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import "cloud_file_icon_paths.js" as CloudFileIconPaths
import Brevant

// The server's transfer records in three tabs: uploads (counters, the
// concurrency field and the pause button over the list), downloads and
// shares. The page has its own provider, loaded once as it opens; pulling a
// list down loads all three again.
Rectangle {
    id: page

    readonly property alias pageState: managerState
    readonly property TransferProvider provider: managerState.provider

    color: ThemeExtensions.backgroundColor
    Accessible.role: Accessible.Pane
    Accessible.name: "传输管理"

    TransferManagerPageState {
        id: managerState

        objectName: "transferManagerState"
        context: page
    }

    Component.onCompleted: managerState.start()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "传输管理"
        }

        SafePageBody {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                TabBar {
                    id: tabs

                    objectName: "transferTabs"
                    Layout.fillWidth: true
                    Accessible.name: "传输类型"
                    background: Rectangle {
                        color: ThemeExtensions.surfaceColor
                    }

                    Repeater {
                        model: [["上传", "cloud_upload"], ["下载", "cloud_download"], ["分享", "share"]]

                        delegate: TabButton {
                            id: tab

                            required property var modelData
                            required property int index

                            objectName: "tab" + index
                            text: modelData[0]
                            Accessible.name: text
                            Accessible.onPressAction: tabs.currentIndex = tab.index
                            contentItem: Row {
                                spacing: 6

                                AppIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    icon: CloudFileIconPaths.drivePaths[tab.modelData[1]]
                                    color: tab.checked ? ThemeExtensions.primaryColor : ThemeExtensions.textPrimary
                                    size: 20
                                }

                                Label {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: tab.text
                                    color: tab.checked ? ThemeExtensions.primaryColor : ThemeExtensions.textPrimary
                                    font.pixelSize: ThemeExtensions.fontSizeRegular
                                }
                            }
                            background: Rectangle {
                                color: "transparent"

                                Rectangle {
                                    anchors.bottom: parent.bottom
                                    width: parent.width
                                    height: 2
                                    visible: tab.checked
                                    color: ThemeExtensions.primaryColor
                                }
                            }
                        }
                    }
                }

                StackLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    currentIndex: tabs.currentIndex

                    ColumnLayout {
                        objectName: "uploadPage"
                        spacing: 0

                        GridLayout {
                            Layout.fillWidth: true
                            Layout.margins: 12
                            columns: 4
                            columnSpacing: 8

                            Repeater {
                                model: [[page.provider.pendingCount, "等待中", "#FF9800"],
                                    [page.provider.inProgressCount, "传输中", "#2196F3"],
                                    [page.provider.completedCount, "已完成", "#4CAF50"],
                                    [page.provider.failedCount, "失败", "#F44336"]]

                                delegate: Rectangle {
                                    required property var modelData

                                    readonly property color tint: modelData[2]

                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                    implicitHeight: tile.implicitHeight + 16
                                    radius: 8
                                    color: Qt.rgba(tint.r, tint.g, tint.b, 0.1)
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: modelData[1] + " " + modelData[0]

                                    Column {
                                        id: tile

                                        anchors.centerIn: parent

                                        Label {
                                            objectName: "counter"
                                            anchors.horizontalCenter: parent.horizontalCenter
                                            text: String(modelData[0])
                                            color: tint
                                            font.pixelSize: 18
                                            font.bold: true
                                        }

                                        Label {
                                            anchors.horizontalCenter: parent.horizontalCenter
                                            text: modelData[1]
                                            color: ThemeExtensions.textTertiary
                                            font.pixelSize: 12
                                        }
                                    }
                                }
                            }
                        }

                        RowLayout {
                            Layout.fillWidth: true
                            Layout.leftMargin: 12
                            Layout.rightMargin: 12
                            Layout.bottomMargin: 8
                            spacing: 8

                            Label {
                                text: "并发数: "
                                color: ThemeExtensions.textPrimary
                                font.pixelSize: 14
                            }

                            TextField {
                                id: concurrencyField

                                objectName: "concurrencyField"
                                Layout.preferredWidth: 50
                                text: "2"
                                horizontalAlignment: TextInput.AlignHCenter
                                inputMethodHints: Qt.ImhDigitsOnly
                                validator: RegularExpressionValidator {
                                    regularExpression: /[0-9]*/
                                }
                                Accessible.name: "并发数"
                                background: Rectangle {
                                    radius: 4
                                    color: "transparent"
                                    border.width: concurrencyField.activeFocus ? 2 : 1
                                    border.color: concurrencyField.activeFocus ? ThemeExtensions.primaryColor
                                                                               : ThemeExtensions.dividerColor
                                }
                                onAccepted: managerState.submitConcurrency(text)
                            }

                            Label {
                                objectName: "concurrencyText"
                                Layout.fillWidth: true
                                text: "当前: " + page.provider.currentConcurrentUploads + "/"
                                      + page.provider.maxConcurrentUploads
                                color: ThemeExtensions.textSecondary
                                font.pixelSize: 14
                            }

                            Button {
                                id: pauseButton

                                objectName: "pauseButton"
                                text: page.provider.isPaused ? "继续" : "暂停"
                                Accessible.name: text
                                Accessible.onPressAction: page.provider.togglePause()
                                onClicked: page.provider.togglePause()
                                contentItem: Label {
                                    text: pauseButton.text
                                    color: "white"
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                }
                                background: Rectangle {
                                    radius: 6
                                    color: page.provider.isPaused ? "#4CAF50" : "#FF9800"
                                }
                            }
                        }

                        TransferList {
                            objectName: "uploadList"
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            records: page.provider.uploadTasks
                            iconName: "cloud_upload"
                            emptyTitle: "暂无上传记录"
                            emptyHint: "上传的文件将在此处显示"
                            accessibleName: "上传记录"
                            card: Component {
                                TransferTaskCard {
                                    pageState: managerState
                                    list: page.provider.uploadTasks
                                }
                            }
                        }
                    }

                    TransferList {
                        objectName: "downloadList"
                        records: page.provider.downloadTasks
                        iconName: "cloud_download"
                        emptyTitle: "暂无下载记录"
                        emptyHint: "下载的文件将在此处显示"
                        accessibleName: "下载记录"
                        card: Component {
                            TransferTaskCard {
                                isDownload: true
                                pageState: managerState
                                list: page.provider.downloadTasks
                            }
                        }
                    }

                    TransferList {
                        objectName: "shareList"
                        records: page.provider.shareTasks
                        iconName: "share"
                        emptyTitle: "暂无分享记录"
                        emptyHint: "分享的文件将在此处显示"
                        accessibleName: "分享记录"
                        card: Component {
                            TransferShareCard {
                                pageState: managerState
                            }
                        }
                    }
                }
            }
        }
    }

    // One tab's list: the spinner while loading, its empty state, or its
    // cards with pull to refresh.
    component TransferList: Item {
        id: listArea

        property TransferTaskListModel records: null
        property string iconName
        property string emptyTitle
        property string emptyHint
        property string accessibleName
        property Component card: null
        readonly property bool loading: page.provider.isLoading
        readonly property bool empty: !records || records.count === 0

        BusyIndicator {
            objectName: "loadingSpinner"
            anchors.centerIn: parent
            visible: listArea.loading
            running: listArea.loading
            Accessible.name: "正在加载"
        }

        Column {
            objectName: "emptyState"
            anchors.centerIn: parent
            visible: !listArea.loading && listArea.empty
            spacing: 8

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 80
                height: 80
                radius: 40
                color: Qt.rgba(ThemeExtensions.primaryColor.r, ThemeExtensions.primaryColor.g,
                               ThemeExtensions.primaryColor.b, 0.1)

                AppIcon {
                    anchors.centerIn: parent
                    icon: CloudFileIconPaths.drivePaths[listArea.iconName]
                    color: ThemeExtensions.primaryColor
                    size: 40
                }
            }

            Label {
                objectName: "emptyTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                text: listArea.emptyTitle
                color: ThemeExtensions.textPrimary
                font.pixelSize: ThemeExtensions.fontSizeLarge
                font.bold: true
            }

            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: listArea.emptyHint
                color: ThemeExtensions.textTertiary
                font.pixelSize: ThemeExtensions.fontSizeRegular
            }
        }

        ListView {
            objectName: "records"
            anchors.fill: parent
            visible: !listArea.loading && !listArea.empty
            clip: true
            spacing: 8
            topMargin: 8
            bottomMargin: 8
            model: listArea.records
            delegate: listArea.card
            boundsBehavior: Flickable.DragOverBounds
            // Cards are recycled (each starts its bar afresh on reuse).
            reuseItems: true
            Accessible.role: Accessible.List
            Accessible.name: listArea.accessibleName
            onDragEnded: if (contentY - originY < -64)
                page.provider.load()
        }
    }
}

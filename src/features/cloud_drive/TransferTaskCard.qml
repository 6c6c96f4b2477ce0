import QtQuick
import QtQuick.Controls.Basic
import "cloud_file_icon_paths.js" as CloudFileIconPaths
import Brevant

// One upload or download record: icon, name, size and status badge with the
// record's buttons, the progress bar while it waits or runs, the error of a
// failure and the time it started or finished.
Rectangle {
    id: card

    required property int index
    required property string taskId
    required property string fileName
    required property var fileSize
    required property string statusName
    required property var progress
    required property string errorMessage
    required property string savePath
    required property var createdAt
    required property var completedAt
    property bool isDownload: false
    property TransferManagerPageState pageState: null
    property TransferTaskListModel list: null

    readonly property var badge: ({
            "pending": ["等待中", "#FF9800"],
            "inProgress": ["传输中", "#2196F3"],
            "completed": ["已完成", "#4CAF50"],
            "failed": ["失败", "#F44336"],
            "cancelled": ["已取消", "#9E9E9E"]
        })[statusName] || ["", "#9E9E9E"]
    readonly property bool running: statusName === "pending" || statusName === "inProgress"
    readonly property color iconColor: isDownload ? "#4CAF50" : "#2196F3"
    readonly property string sizeText: card.pageState ? card.pageState.formatFileSize(card.fileSize) : ""
    // Read from the record itself: a date handed through QML would move into local time.
    readonly property string timeText: card.pageState && card.list && (card.createdAt, card.completedAt, true)
                                       ? card.pageState.timeText(card.list, card.index) : ""

    // Cards are recycled while the list scrolls: one taken back from the pool
    // shows its new record's progress at once; only a change while the
    // record is on screen animates the bar.
    property bool animatesProgress: true
    ListView.onPooled: animatesProgress = false
    ListView.onReused: animatesProgress = true

    // Some of the card lies within the list's view. A function, called only
    // by a running card's spinner, so that other cards do not follow the scrolling.
    function inView() {
        const view = ListView.view;
        return !view || (y + height > view.contentY && y < view.contentY + view.height);
    }

    function iconPath(name) {
        return CloudFileIconPaths.drivePaths[name];
    }

    width: ListView.view ? ListView.view.width - 24 : implicitWidth
    x: 12
    implicitWidth: 360
    implicitHeight: column.implicitHeight + 24
    radius: 12
    color: ThemeExtensions.surfaceColor
    border.color: ThemeExtensions.dividerColor
    Accessible.role: Accessible.ListItem
    Accessible.name: fileName + "，" + badge[0]
    Accessible.description: sizeText + "，" + timeText

    // Plain positions and positioners, no layouts: cards are made and dropped while the list scrolls.
    Column {
        id: column

        x: 12
        y: 12
        width: card.width - 24
        spacing: 8

        Item {
            width: parent.width
            height: Math.max(44, texts.height)

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 44
                height: 44
                radius: 8
                color: Qt.rgba(card.iconColor.r, card.iconColor.g, card.iconColor.b, 0.1)

                CloudFileIcon {
                    anchors.centerIn: parent
                    icon: card.iconPath(card.isDownload ? "cloud_download" : "cloud_upload")
                    color: card.iconColor
                    size: 24
                }
            }

            Column {
                id: texts

                x: 44 + 12
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, buttons.x - (buttons.width > 0 ? 12 : 0) - x)
                spacing: 4

                Label {
                    objectName: "taskFileName"
                    width: parent.width
                    text: card.fileName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: ThemeExtensions.textPrimary
                    font.pixelSize: ThemeExtensions.fontSizeLarge
                    font.weight: Font.Medium
                }

                Row {
                    spacing: 8

                    Label {
                        objectName: "taskSize"
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.sizeText
                        textFormat: Text.PlainText
                        color: ThemeExtensions.textTertiary
                        font.pixelSize: ThemeExtensions.fontSizeSmall
                    }

                    TransferBadge {
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.badge[0]
                        tint: card.badge[1]
                    }
                }
            }

            // The record's buttons; a hidden one takes no room.
            Row {
                id: buttons

                x: parent.width - width
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12

                CloudIconButton {
                    objectName: "cancelButton"
                    visible: card.running
                    icon.name: card.iconPath("cancel")
                    icon.color: "#FF9800"
                    tooltip: "取消"
                    onClicked: card.pageState.provider.cancel(card.taskId)
                }

                CloudIconButton {
                    objectName: "openButton"
                    visible: card.isDownload && card.statusName === "completed"
                    icon.name: card.iconPath("open_in_new")
                    icon.color: ThemeExtensions.primaryColor
                    tooltip: "打开"
                    onClicked: card.pageState.openFile(card.savePath)
                }

                CloudIconButton {
                    objectName: "retryButton"
                    visible: card.statusName === "failed"
                    icon.name: card.iconPath("refresh")
                    icon.color: ThemeExtensions.primaryColor
                    tooltip: "重试"
                    onClicked: card.pageState.provider.retry(card.pageState.context, card.taskId)
                }

                CloudIconButton {
                    objectName: "deleteButton"
                    visible: card.statusName === "completed" || card.statusName === "cancelled"
                             || (card.isDownload && card.statusName === "failed")
                    icon.name: card.iconPath("delete")
                    icon.color: "#F44336"
                    tooltip: "删除"
                    onClicked: card.pageState.provider.remove(card.taskId)
                }
            }
        }

        Column {
            objectName: "progressSection"
            width: parent.width
            visible: card.running
            spacing: 6

            Rectangle {
                id: track

                width: parent.width
                height: 6
                radius: 3
                color: ThemeExtensions.backgroundColor

                Rectangle {
                    id: fill

                    objectName: "progressFill"
                    readonly property color tint: card.statusName === "inProgress" ? ThemeExtensions.primaryColor : "#4CAF50"

                    height: parent.height
                    radius: 3
                    width: track.width * Math.max(0, Math.min(100, card.progress)) / 100
                    Behavior on width {
                        enabled: card.animatesProgress

                        NumberAnimation {
                            duration: 300
                        }
                    }
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop {
                            position: 0
                            color: fill.tint
                        }
                        GradientStop {
                            position: 1
                            color: Qt.rgba(fill.tint.r, fill.tint.g, fill.tint.b, 0.7)
                        }
                    }
                }
            }

            Item {
                width: parent.width
                height: Math.max(12, progressText.height, progressBadge.height)

                // Spins only while the card is within the list's view: cards
                // kept ready above and below it are not drawn.
                TransferSpinner {
                    id: spinner

                    objectName: "progressSpinner"
                    color: ThemeExtensions.primaryColor
                    visible: card.statusName === "inProgress"
                    running: visible && card.inView()
                    anchors.verticalCenter: parent.verticalCenter
                    width: 12
                    height: 12
                    Accessible.name: "传输中"
                }

                Label {
                    id: progressText

                    objectName: "progressText"
                    x: spinner.visible ? 12 + 6 : 0
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.progress + "%"
                    textFormat: Text.PlainText
                    color: ThemeExtensions.textSecondary
                    font.pixelSize: ThemeExtensions.fontSizeSmall
                    font.weight: Font.Medium
                }

                TransferBadge {
                    id: progressBadge

                    x: parent.width - width
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.badge[0]
                    tint: card.badge[1]
                }
            }
        }

        Rectangle {
            objectName: "errorSection"
            width: parent.width
            visible: card.statusName === "failed"
            height: errorText.height + 16
            radius: 6
            color: Qt.rgba(0.96, 0.26, 0.21, 0.1)

            CloudFileIcon {
                x: 8
                y: 8 + (errorText.height - height) / 2
                icon: card.iconPath("error_outline")
                color: "#F44336"
                size: 16
            }

            Label {
                id: errorText

                objectName: "errorText"
                x: 8 + 16 + 6
                y: 8
                width: parent.width - x - 8
                text: card.pageState ? card.pageState.errorText(card.errorMessage) : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: "#F44336"
                font.pixelSize: 12
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
        }

        Label {
            objectName: "timeText"
            text: card.timeText
            textFormat: Text.PlainText
            color: ThemeExtensions.textTertiary
            font.pixelSize: ThemeExtensions.fontSizeSmall
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import "cloud_file_icon_paths.js" as CloudFileIconPaths
import Brevant

// One share record: icon, name, the "已分享" badge and the download count,
// the link with its copy button when there is one, and the unshare button.
Rectangle {
    id: card

    required property string taskId
    required property string fileName
    required property var downloadCount
    required property string shareUrl
    property TransferManagerPageState pageState: null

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
    Accessible.name: fileName + "，已分享"
    Accessible.description: countLabel.text

    ColumnLayout {
        id: column

        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Rectangle {
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44
                radius: 8
                color: Qt.rgba(0.61, 0.15, 0.69, 0.1)

                CloudFileIcon {
                    anchors.centerIn: parent
                    icon: card.iconPath("share")
                    color: "#9C27B0"
                    size: 24
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4

                Label {
                    objectName: "taskFileName"
                    Layout.fillWidth: true
                    text: card.fileName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: ThemeExtensions.textPrimary
                    font.pixelSize: ThemeExtensions.fontSizeLarge
                    font.weight: Font.Medium
                }

                RowLayout {
                    spacing: 8

                    TransferBadge {
                        text: "已分享"
                        tint: "#4CAF50"
                    }

                    Label {
                        id: countLabel

                        objectName: "downloadCount"
                        text: "下载 " + card.downloadCount + " 次"
                        color: ThemeExtensions.textTertiary
                        font.pixelSize: ThemeExtensions.fontSizeSmall
                    }
                }
            }
        }

        Rectangle {
            objectName: "linkBox"
            Layout.fillWidth: true
            visible: card.shareUrl.length > 0
            implicitHeight: linkRow.implicitHeight + 8
            radius: 6
            color: ThemeExtensions.backgroundColor

            RowLayout {
                id: linkRow

                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 4
                spacing: 4

                Label {
                    objectName: "shareLink"
                    Layout.fillWidth: true
                    text: card.shareUrl
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: ThemeExtensions.textSecondary
                    font.pixelSize: ThemeExtensions.fontSizeSmall
                }

                CloudIconButton {
                    objectName: "copyLinkButton"
                    icon.name: card.iconPath("content_copy")
                    icon.width: 20
                    icon.height: 20
                    icon.color: ThemeExtensions.textSecondary
                    tooltip: "复制链接"
                    onClicked: card.pageState.copyLink(card.shareUrl)
                }
            }
        }

        AbstractButton {
            id: unshareButton

            objectName: "unshareButton"
            Layout.alignment: Qt.AlignRight
            focusPolicy: Qt.TabFocus
            padding: 6
            text: "解除分享"
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.onPressAction: unshareButton.clicked()
            onClicked: card.pageState.unshare(card.taskId, card.fileName)

            contentItem: Row {
                spacing: 4

                CloudFileIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: card.iconPath("cancel")
                    color: "#F44336"
                    size: 16
                }

                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: unshareButton.text
                    color: "#F44336"
                    font.pixelSize: ThemeExtensions.fontSizeRegular
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import "cloud_file_icon_paths.js" as CloudFileIconPaths
import Brevant

// One shared folder: the blue folder square, the name, the member chip with
// the creation date, the first members' initials (and "+N" past three), and
// the "more" button for the folder's menu. A tap elsewhere opens the folder.
ItemDelegate {
    id: card

    required property var modelData
    readonly property var folder: modelData

    signal opened(var folder)
    signal menuRequested(var folder)

    padding: 12
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: folder.name
    Accessible.description: folder.memberCount + " 个成员, " + folder.dateText
    Accessible.onPressAction: card.opened(card.folder)
    Keys.onReturnPressed: card.opened(card.folder)
    onClicked: card.opened(card.folder)
    background: Rectangle {
        radius: 12
        color: card.down || card.visualFocus ? ThemeExtensions.dividerColor : ThemeExtensions.surfaceColor
    }
    contentItem: RowLayout {
        spacing: 12

        Rectangle {
            Layout.preferredWidth: 56
            Layout.preferredHeight: 56
            radius: 12
            gradient: Gradient {
                GradientStop {
                    position: 0
                    color: "#42A5F5"
                }
                GradientStop {
                    position: 1
                    color: "#1E88E5"
                }
            }

            CloudFileIcon {
                anchors.centerIn: parent
                name: "folder_shared"
                size: 28
                color: "white"
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6

            Label {
                objectName: "folderName"
                Layout.fillWidth: true
                text: card.folder.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: ThemeExtensions.textPrimary
                font.pixelSize: ThemeExtensions.fontSizeLarge
                font.weight: Font.DemiBold
            }

            RowLayout {
                spacing: 8

                Rectangle {
                    implicitWidth: chipRow.implicitWidth + 12
                    implicitHeight: chipRow.implicitHeight + 4
                    radius: 8
                    color: "#1A2196F3"

                    RowLayout {
                        id: chipRow

                        anchors.centerIn: parent
                        spacing: 4

                        CloudFileIcon {
                            name: "people"
                            size: 12
                            color: "#2196F3"
                        }

                        Label {
                            objectName: "memberCount"
                            text: card.folder.memberCount
                            color: "#2196F3"
                            font.pixelSize: ThemeExtensions.fontSizeSmall
                        }
                    }
                }

                CloudFileIcon {
                    name: "schedule"
                    size: 12
                    color: ThemeExtensions.textTertiary
                }

                Label {
                    objectName: "createdDate"
                    text: card.folder.dateText
                    color: ThemeExtensions.textTertiary
                    font.pixelSize: ThemeExtensions.fontSizeSmall
                }
            }

            // The initials overlap: each 14 right of the one before.
            Item {
                objectName: "avatarStrip"
                visible: card.folder.memberCount > 0
                Layout.preferredHeight: 24
                Layout.preferredWidth: (card.folder.avatars.length - 1) * 14 + 24
                                       + (moreLabel.visible ? moreLabel.implicitWidth + 6 : 0)

                Repeater {
                    model: card.folder.avatars

                    Rectangle {
                        required property var modelData
                        required property int index

                        objectName: "avatar" + index
                        x: index * 14
                        width: 24
                        height: 24
                        radius: 12
                        color: modelData.color
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData.initial

                        Text {
                            anchors.centerIn: parent
                            text: parent.modelData.initial
                            color: "white"
                            font.bold: true
                            font.pixelSize: 10
                        }
                    }
                }

                Label {
                    id: moreLabel

                    objectName: "moreMembers"
                    x: (card.folder.avatars.length - 1) * 14 + 24 + 6
                    anchors.verticalCenter: parent.verticalCenter
                    visible: card.folder.moreText !== ""
                    text: card.folder.moreText
                    color: ThemeExtensions.textTertiary
                    font.pixelSize: ThemeExtensions.fontSizeSmall
                }
            }
        }

        IconButton {
            objectName: "moreButton"
            padding: 8
            tooltip: "更多操作"
            icon.name: CloudFileIconPaths.drivePaths["more_vert"]
            icon.color: ThemeExtensions.textSecondary
            onClicked: card.menuRequested(card.folder)
        }
    }
}

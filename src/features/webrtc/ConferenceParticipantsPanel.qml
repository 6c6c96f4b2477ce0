import QtQuick
import QtQuick.Controls.Basic
import Brevant
import "conference_icon_paths.js" as ConferenceIcons

// The conference's people: a card with a title bar and one row per person,
// the local user ("我") first.
Item {
    id: panel

    // Maps with displayName, avatar, isMuted, isCameraOff, isHost, isLocal.
    property var rows: []

    width: 280
    height: 300
    Accessible.role: Accessible.Pane
    Accessible.name: "参会人员"

    // The card's shadow.
    Rectangle {
        x: 0
        y: 3
        width: parent.width
        height: parent.height
        radius: 12
        color: Qt.rgba(0, 0, 0, 0.35)
    }

    Rectangle {
        id: card

        anchors.fill: parent
        radius: 12
        color: ThemeExtensions.surfaceColor
        clip: true

        Rectangle {
            id: titleBar

            width: parent.width
            height: 44
            color: ThemeExtensions.primaryColor

            Row {
                anchors.verticalCenter: parent.verticalCenter
                x: 14
                spacing: 8

                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "people"
                    color: "white"
                    size: 20
                }

                Label {
                    objectName: "participantsTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "参会人员"
                    color: "white"
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                    font.bold: true
                }
            }
        }

        ListView {
            objectName: "participantsList"
            anchors.top: titleBar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            clip: true
            model: panel.rows
            boundsBehavior: Flickable.StopAtBounds

            delegate: Rectangle {
                id: row

                required property var modelData
                required property int index

                objectName: "participantRow" + index
                width: ListView.view.width
                height: 56
                color: modelData.isLocal ? Qt.rgba(ThemeExtensions.primaryColor.r, ThemeExtensions.primaryColor.g, ThemeExtensions.primaryColor.b, 0.08) : "transparent"
                Accessible.role: Accessible.ListItem
                Accessible.name: modelData.displayName + (modelData.isLocal ? " (我)" : "")

                ConferenceAvatar {
                    id: rowAvatar

                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    radius: 20
                    avatar: row.modelData.avatar
                    name: row.modelData.displayName
                }

                Column {
                    anchors.left: rowAvatar.right
                    anchors.leftMargin: 10
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4

                    Row {
                        width: parent.width
                        spacing: 4

                        Label {
                            objectName: "participantName"
                            width: Math.min(implicitWidth, parent.width - 70)
                            text: row.modelData.displayName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: ThemeExtensions.textPrimary
                            font.bold: row.modelData.isHost
                            font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
                        }

                        AppIcon {
                            objectName: "hostStar"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: row.modelData.isHost
                            icon: ConferenceIcons.icon("star")
                            color: "#FFC107"
                            size: 14
                        }

                        Label {
                            visible: row.modelData.isLocal
                            text: " (我)"
                            color: ThemeExtensions.textTertiary
                            font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
                        }
                    }

                    Row {
                        spacing: 8

                        AppIcon {
                            icon: ConferenceIcons.icon(row.modelData.isMuted ? "micOff" : "mic")
                            color: row.modelData.isMuted ? "#F56C6C" : "#67C23A"
                            size: 14
                        }

                        AppIcon {
                            icon: ConferenceIcons.icon(row.modelData.isCameraOff ? "videocamOff" : "videocam")
                            color: row.modelData.isCameraOff ? "#F56C6C" : "#67C23A"
                            size: 14
                        }
                    }
                }
            }
        }
    }
}

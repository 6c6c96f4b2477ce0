import QtQuick
import QtQuick.Controls.Basic
import "cloud_file_icon_paths.js" as CloudFileIconPaths
import Brevant

// One deleted entry: its type's icon square, the name, "删除于" and how long
// ago, the size (none at 0), and the restore and delete-for-ever buttons. A
// tap elsewhere asks for the options sheet.
ItemDelegate {
    id: card

    required property string objectId
    required property string name
    required property string iconName
    required property color iconColor
    required property string timeText
    required property string sizeText

    signal optionsRequested(string objectId)
    signal restoreRequested(string objectId)
    signal deleteRequested(string objectId)

    padding: 12
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.description: timeText + (sizeText !== "" ? ", " + sizeText : "")
    Accessible.onPressAction: card.optionsRequested(card.objectId)
    Keys.onReturnPressed: card.optionsRequested(card.objectId)
    onClicked: card.optionsRequested(card.objectId)
    background: Rectangle {
        radius: 12
        color: card.down || card.visualFocus ? ThemeExtensions.dividerColor : ThemeExtensions.surfaceColor
    }
    // Plain positions, no layouts: cards are recycled while the list scrolls.
    contentItem: Item {
        implicitWidth: 48 + 12 + Math.max(nameLabel.implicitWidth, timeLine.width, sizeLabel.implicitWidth) + 12
                       + restoreButton.width + 12 + deleteButton.width
        implicitHeight: Math.max(48, texts.height)

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            height: 48
            radius: 10
            color: Qt.rgba(card.iconColor.r, card.iconColor.g, card.iconColor.b, 0.12)

            CloudFileIcon {
                anchors.centerIn: parent
                name: card.iconName
                size: 26
                color: card.iconColor
            }
        }

        Item {
            id: texts

            x: 48 + 12
            anchors.verticalCenter: parent.verticalCenter
            width: restoreButton.x - 12 - x
            height: sizeLabel.visible ? sizeLabel.y + sizeLabel.height : timeLine.y + timeLine.height

            Label {
                id: nameLabel

                objectName: "binName"
                width: parent.width
                text: card.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: ThemeExtensions.textPrimary
                font.pixelSize: ThemeExtensions.fontSizeMedium
                font.weight: Font.Medium
            }

            Item {
                id: timeLine

                y: nameLabel.height + 4
                width: 12 + 4 + timeLabel.implicitWidth
                height: Math.max(12, timeLabel.height)

                CloudFileIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "delete_outline"
                    size: 12
                    color: "#F44336"
                }

                Label {
                    id: timeLabel

                    objectName: "binTime"
                    x: 12 + 4
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.timeText
                    textFormat: Text.PlainText
                    color: "#F44336"
                    opacity: 0.7
                    font.pixelSize: ThemeExtensions.fontSizeSmall
                }
            }

            Label {
                id: sizeLabel

                objectName: "binSize"
                y: timeLine.y + timeLine.height + 4
                visible: card.sizeText !== ""
                text: card.sizeText
                textFormat: Text.PlainText
                color: ThemeExtensions.textTertiary
                font.pixelSize: ThemeExtensions.fontSizeSmall
            }
        }

        CloudIconButton {
            id: restoreButton

            objectName: "restoreButton"
            x: deleteButton.x - 12 - width
            anchors.verticalCenter: parent.verticalCenter
            padding: 8
            tooltip: "恢复"
            icon.name: CloudFileIconPaths.drivePaths["restore"]
            icon.color: "#4CAF50"
            onClicked: card.restoreRequested(card.objectId)
        }

        CloudIconButton {
            id: deleteButton

            objectName: "deleteButton"
            x: parent.width - width
            anchors.verticalCenter: parent.verticalCenter
            padding: 8
            tooltip: "永久删除"
            icon.name: CloudFileIconPaths.drivePaths["delete_forever"]
            icon.color: "#F44336"
            onClicked: card.deleteRequested(card.objectId)
        }
    }
}

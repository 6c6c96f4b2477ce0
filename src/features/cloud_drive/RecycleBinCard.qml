import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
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
    contentItem: RowLayout {
        spacing: 12

        Rectangle {
            Layout.preferredWidth: 48
            Layout.preferredHeight: 48
            radius: 10
            color: Qt.rgba(card.iconColor.r, card.iconColor.g, card.iconColor.b, 0.12)

            CloudFileIcon {
                anchors.centerIn: parent
                name: card.iconName
                size: 26
                color: card.iconColor
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            Label {
                objectName: "binName"
                Layout.fillWidth: true
                text: card.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: ThemeExtensions.textPrimary
                font.pixelSize: ThemeExtensions.fontSizeMedium
                font.weight: Font.Medium
            }

            RowLayout {
                spacing: 4

                CloudFileIcon {
                    name: "delete_outline"
                    size: 12
                    color: "#F44336"
                }

                Label {
                    objectName: "binTime"
                    text: card.timeText
                    color: "#F44336"
                    opacity: 0.7
                    font.pixelSize: ThemeExtensions.fontSizeSmall
                }
            }

            Label {
                objectName: "binSize"
                visible: card.sizeText !== ""
                text: card.sizeText
                color: ThemeExtensions.textTertiary
                font.pixelSize: ThemeExtensions.fontSizeSmall
            }
        }

        IconButton {
            objectName: "restoreButton"
            padding: 8
            tooltip: "恢复"
            icon.name: CloudFileIconPaths.drivePaths["restore"]
            icon.color: "#4CAF50"
            onClicked: card.restoreRequested(card.objectId)
        }

        IconButton {
            objectName: "deleteButton"
            padding: 8
            tooltip: "永久删除"
            icon.name: CloudFileIconPaths.drivePaths["delete_forever"]
            icon.color: "#F44336"
            onClicked: card.deleteRequested(card.objectId)
        }
    }
}

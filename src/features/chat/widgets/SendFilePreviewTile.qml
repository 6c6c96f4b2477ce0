import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import Brevant

// One file of the send-files dialog: its 56 × 56 preview (the picture, a
// video's frame once taken, else its extension's icon), its name and size.
Item {
    id: tile

    required property string path

    implicitHeight: 72
    Accessible.role: Accessible.ListItem
    Accessible.name: state.sizeText.length > 0 ? state.fileName + "，" + state.sizeText : state.fileName

    SendFilePreviewTileState {
        id: state

        path: tile.path
    }

    readonly property alias fileName: state.fileName
    readonly property alias sizeText: state.sizeText
    // "image", "video" or "icon": what the preview shows now.
    readonly property string preview: picture.status === Image.Ready ? (state.kind === "video" ? "video" : "image")
                                                                     : "icon"

    Rectangle {
        id: previewBox

        objectName: "sendFilePreview"
        anchors.verticalCenter: parent.verticalCenter
        width: 56
        height: 56
        radius: 6
        clip: true
        color: ThemeExtensions.surfaceColor
        border.width: tile.preview === "icon" ? 0.5 : 0
        border.color: ThemeExtensions.dividerColor

        AppIcon {
            objectName: "sendFileIcon"
            anchors.centerIn: parent
            visible: tile.preview === "icon"
            icon: state.icon
            size: 30
            color: state.iconColor
        }

        Image {
            id: picture

            objectName: "sendFilePicture"
            anchors.fill: parent
            visible: status === Image.Ready
            source: state.kind === "image" ? state.imageSource : state.videoThumbnail
            sourceSize: Qt.size(112, 112)
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            // Its corners rounded like the icon box's.
            layer.enabled: visible
            layer.effect: OpacityMask {
                maskSource: Rectangle {
                    width: picture.width
                    height: picture.height
                    radius: 6
                }
            }
        }
    }

    Column {
        anchors.left: previewBox.right
        anchors.leftMargin: 16
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        Label {
            objectName: "sendFileName"
            width: parent.width
            text: state.fileName
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideRight
            color: ThemeExtensions.textPrimary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
        }

        Label {
            objectName: "sendFileSize"
            width: parent.width
            visible: text.length > 0
            text: state.sizeText
            textFormat: Text.PlainText
            color: ThemeExtensions.textTertiary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import Brevant

// A pinned message in short: its text, or its kind with a picture, a video
// box or the file's and song's names; "关闭", and "预览" for media, which
// closes the dialog with "preview".
DialogFrame {
    id: dialog

    // {"lines", "image", "video", "canPreview"}, as the chat screen's controller describes the message.
    property var pinned: ({})

    title: "置顶消息"
    focus: true

    Column {
        width: parent.width
        spacing: 8

        Repeater {
            model: dialog.pinned.lines || []

            Text {
                required property string modelData

                width: parent.width
                text: modelData
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: ThemeExtensions.textPrimary
                font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
            }
        }

        MImage {
            objectName: "pinnedImage"
            visible: (dialog.pinned.image || "").length > 0
            width: 200
            height: 200
            url: dialog.pinned.image || ""
            fit: Image.PreserveAspectCrop
            Accessible.role: Accessible.Graphic
            Accessible.name: "图片"
        }

        Rectangle {
            objectName: "pinnedVideo"
            visible: dialog.pinned.video === true
            width: 200
            height: 150
            color: "#9e9e9e"

            AppIcon {
                anchors.centerIn: parent
                icon: "M8 5 L19 12 L8 19 Z"
                color: "white"
                size: 40
            }
        }
    }

    actions: [
        DialogTextButton {
            objectName: "pinnedCloseButton"
            text: "关闭"
            labelColor: ThemeExtensions.textPrimary
            onClicked: dialog.ModalRoute.close(false)
        },
        DialogTextButton {
            objectName: "pinnedPreviewButton"
            visible: dialog.pinned.canPreview === true
            text: "预览"
            onClicked: dialog.ModalRoute.close("preview")
        }
    ]
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// The media of one message at a time, among `messages`: a picture shown
// whole, other media by kind and file name.
Rectangle {
    id: page

    // MessageModel values.
    property var messages: []
    property int initialIndex: 0
    readonly property var message: messages.length > 0 ? messages[Math.min(initialIndex, messages.length - 1)] : null
    readonly property var content: message ? message.content : ({})
    readonly property bool isImage: content.type === "image"

    color: "black"

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "预览"
        }

        MImage {
            objectName: "previewImage"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: page.isImage
            url: page.isImage ? (page.content.url || "") : ""
            path: page.isImage ? (page.content.path || "") : ""
            fit: Image.PreserveAspectFit
            Accessible.role: Accessible.Graphic
            Accessible.name: "图片预览"
        }

        Label {
            objectName: "previewText"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !page.isImage
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            color: "white"
            text: ({ "video": "视频", "audio": "语音", "music": "音乐", "file": "文件" }[page.content.type] || "消息")
                  + (page.content.fileName ? "：" + page.content.fileName : "")
        }
    }
}

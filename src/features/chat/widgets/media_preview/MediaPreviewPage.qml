import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// The media of one message at a time, among `messages`: a picture zoomable
// (the sender's own local copy when it is still there), other media by kind
// and file name.
Rectangle {
    id: page

    // MessageModel values.
    property var messages: []
    property int initialIndex: 0
    // The signed-in user; empty when nobody is.
    property string currentUserId
    readonly property var message: messages.length > 0 ? messages[Math.min(initialIndex, messages.length - 1)] : null
    readonly property var content: message ? message.content : ({})
    readonly property bool isImage: content.type === "image"
    readonly property bool isOwn: message !== null && currentUserId !== "" && message.userId === currentUserId

    color: "black"

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "预览"
        }

        Loader {
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: page.isImage
            visible: active

            sourceComponent: ImagePreviewWidget {
                objectName: "previewImage"
                preferLocalFile: page.isOwn
                localPath: page.content.path || ""
                url: page.content.url || ""
                thumbnail: page.content.thumbnail || ""
            }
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

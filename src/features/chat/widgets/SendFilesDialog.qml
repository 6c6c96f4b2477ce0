import QtQuick
import QtQuick.Controls.Basic
import Brevant

// Asks before files from outside the input are sent: the question, then a
// tile per file (scrolling inside at most 420 × 320), and "取消" / "发送".
// It closes its modal route with true to send them all, false to send none.
DialogFrame {
    id: dialog

    // Local paths, in the order given.
    property var droppedFiles: []
    // The sentence over the files.
    property string content
    readonly property string cancelText: "取消"
    readonly property string confirmText: "发送"

    objectName: "sendFilesDialog"
    title: "发送文件"
    focus: true
    bodyWidthHint: 420

    Keys.onPressed: event => {
        event.accepted = !event.isAutoRepeat && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                                                 || event.key === Qt.Key_Escape);
        if (event.accepted)
            ModalRoute.close(event.key !== Qt.Key_Escape);
    }

    Item {
        objectName: "sendFilesContent"
        width: Math.min(parent.width, 420)
        implicitHeight: Math.min(320, question.implicitHeight + 12 + tiles.contentHeight)

        Label {
            id: question

            objectName: "dialogContent"
            width: parent.width
            text: dialog.content
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: ThemeExtensions.textPrimary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
        }

        ListView {
            id: tiles

            objectName: "sendFilesList"
            anchors.top: question.bottom
            anchors.topMargin: 12
            width: parent.width
            height: parent.height - question.height - 12
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: dialog.droppedFiles
            Accessible.role: Accessible.List
            Accessible.name: "待发送文件"
            ScrollBar.vertical: ScrollBar {}

            delegate: Column {
                required property int index
                required property string modelData

                width: ListView.view.width

                Rectangle {
                    width: parent.width
                    height: index > 0 ? 1 : 0
                    visible: index > 0
                    color: ThemeProvider.isDarkMode ? "#505050" : "#E4E7ED"
                }

                SendFilePreviewTile {
                    objectName: "sendFileTile_" + index
                    width: parent.width
                    path: modelData
                }
            }
        }
    }

    actions: [
        DialogTextButton {
            objectName: "cancelButton"
            text: dialog.cancelText
            labelColor: ThemeExtensions.textPrimary
            onClicked: dialog.ModalRoute.close(false)
        },
        DialogTextButton {
            objectName: "confirmButton"
            text: dialog.confirmText
            labelColor: ThemeExtensions.theme.textButtonForeground
            onClicked: dialog.ModalRoute.close(true)
        }
    ]
}

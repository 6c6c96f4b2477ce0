import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Brevant

// Asks whether to download a file that is not cached yet. It closes its
// modal route with "download" ("仅下载"), "downloadAndOpen" ("下载并打开") or
// nothing ("取消", Escape); the caller starts what was chosen. A card like
// the kit's other dialogs, with a smaller title.
FocusScope {
    id: dialog

    // The file's name and size and the question, in lines.
    property string content

    readonly property real maxWidth: Math.max(280, Math.min(560, (Window.window ? Window.window.width : 640) - 80))

    focus: true
    implicitWidth: Math.max(280, Math.min(maxWidth, Math.max(titleLabel.implicitWidth, contentLabel.implicitWidth,
                                                             actionRow.implicitWidth) + 48))
    implicitHeight: column.implicitHeight + 48

    Keys.onPressed: event => {
        event.accepted = !event.isAutoRepeat && event.key === Qt.Key_Escape;
        if (event.accepted)
            ModalRoute.close();
    }

    Rectangle {
        anchors.fill: parent
        radius: ThemeExtensions.radiusXLarge
        color: ThemeExtensions.surfaceColor
    }

    Column {
        id: column

        x: 24
        y: 24
        width: dialog.width - 48
        spacing: 16

        Label {
            id: titleLabel

            objectName: "dialogTitle"
            width: Math.min(implicitWidth, column.width)
            text: "下载文件"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: ThemeExtensions.textPrimary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
            font.bold: true
        }

        Label {
            id: contentLabel

            objectName: "dialogContent"
            width: column.width
            text: dialog.content
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: ThemeExtensions.textPrimary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
        }

        Row {
            id: actionRow

            objectName: "dialogActions"
            anchors.right: parent.right
            spacing: 8

            DialogTextButton {
                objectName: "cancelButton"
                text: "取消"
                labelColor: ThemeExtensions.textPrimary
                Accessible.name: text
                onClicked: dialog.ModalRoute.close()
            }

            DialogTextButton {
                objectName: "downloadButton"
                text: "仅下载"
                Accessible.name: text
                onClicked: dialog.ModalRoute.close("download")
            }

            DialogTextButton {
                objectName: "downloadAndOpenButton"
                text: "下载并打开"
                Accessible.name: text
                onClicked: dialog.ModalRoute.close("downloadAndOpen")
            }
        }
    }
}

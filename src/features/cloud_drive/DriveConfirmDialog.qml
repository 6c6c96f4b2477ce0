import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import "cloud_file_icon_paths.js" as CloudFileIconPaths
import Brevant

// A drive question with a coloured icon in its title: the message, then
// optionally an entry's box (its icon and name on the page background), a
// detail line in the tertiary colour and a red bold warning; "取消" closes
// it with false, the filled confirm button with true.
DialogFrame {
    id: dialog

    property string iconName
    property color iconColor: "#F44336"
    property string message
    property string entryName
    property string entryIcon
    property color entryColor: ThemeExtensions.textTertiary
    property string detail
    property string warning
    property string confirmText: "确定"
    property color confirmColor: "#F44336"

    titleIcon: CloudFileIconPaths.drivePaths[iconName] || ""
    titleIconColor: iconColor
    focus: true
    Accessible.role: Accessible.Dialog
    Accessible.name: title
    Keys.onEscapePressed: dialog.ModalRoute.close(false)

    ColumnLayout {
        width: parent.width
        spacing: 12

        Label {
            objectName: "dialogMessage"
            Layout.fillWidth: true
            text: dialog.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: ThemeExtensions.textPrimary
            font.pixelSize: ThemeExtensions.fontSizeMedium
        }

        Rectangle {
            objectName: "entryBox"
            Layout.fillWidth: true
            visible: dialog.entryName !== ""
            implicitHeight: entryRow.implicitHeight + 24
            radius: 8
            color: ThemeExtensions.backgroundColor

            RowLayout {
                id: entryRow

                anchors.fill: parent
                anchors.margins: 12
                spacing: 12

                CloudFileIcon {
                    name: dialog.entryIcon
                    size: 24
                    color: dialog.entryColor
                }

                Label {
                    objectName: "entryName"
                    Layout.fillWidth: true
                    text: dialog.entryName
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: ThemeExtensions.textPrimary
                    font.pixelSize: ThemeExtensions.fontSizeMedium
                }
            }
        }

        Label {
            objectName: "dialogDetail"
            Layout.fillWidth: true
            visible: text !== ""
            text: dialog.detail
            wrapMode: Text.Wrap
            color: ThemeExtensions.textTertiary
            font.pixelSize: ThemeExtensions.fontSizeMedium
        }

        Label {
            objectName: "dialogWarning"
            Layout.fillWidth: true
            visible: text !== ""
            text: dialog.warning
            wrapMode: Text.Wrap
            color: "#F44336"
            font.bold: true
            font.pixelSize: ThemeExtensions.fontSizeMedium
        }
    }

    actions: [
        DialogTextButton {
            objectName: "cancelButton"
            text: "取消"
            labelColor: ThemeExtensions.textPrimary
            onClicked: dialog.ModalRoute.close(false)
        },
        FilledButton {
            objectName: "confirmButton"
            text: dialog.confirmText
            fillColor: dialog.confirmColor
            labelColor: "white"
            pressedCallback: () => dialog.ModalRoute.close(true)
        }
    ]
}

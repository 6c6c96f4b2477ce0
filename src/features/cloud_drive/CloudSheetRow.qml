import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// A row of a drive sheet with a subtitle: the icon, the title over the
// subtitle; a tap (or the assistive press, or Return) closes the sheet with
// `choice`.
ItemDelegate {
    id: row

    property string iconName
    property color iconColor: ThemeExtensions.textPrimary
    property color titleColor: ThemeExtensions.textPrimary
    property string subtitle
    property string choice

    function choose() {
        row.ModalRoute.close(row.choice);
    }

    Layout.fillWidth: true
    padding: 16
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.MenuItem
    Accessible.name: text
    Accessible.description: subtitle
    Accessible.onPressAction: row.choose()
    Keys.onReturnPressed: row.choose()
    onClicked: row.choose()
    background: Rectangle {
        color: row.down || row.visualFocus ? ThemeExtensions.dividerColor : "transparent"
    }
    contentItem: RowLayout {
        spacing: 16

        CloudFileIcon {
            name: row.iconName
            size: 24
            color: row.iconColor
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Label {
                Layout.fillWidth: true
                text: row.text
                color: row.titleColor
                font.pixelSize: ThemeExtensions.fontSizeMedium
            }

            Label {
                Layout.fillWidth: true
                text: row.subtitle
                color: ThemeExtensions.textTertiary
                font.pixelSize: ThemeExtensions.fontSizeSmall
            }
        }
    }
}

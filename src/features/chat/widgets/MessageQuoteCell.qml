import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// The quoted message above the input: the sender's name and the message in
// one line; a tap runs `tapped`, the cross ("取消引用") runs `closed`.
Rectangle {
    id: cell

    // The quoted message (a MessageModel value) and the line standing for it.
    property var message
    property string senderName
    property string preview
    // function(), or null.
    property var tapped: null
    property var closed: null

    implicitHeight: 40
    radius: 4
    color: ThemeExtensions.backgroundColor
    Accessible.role: Accessible.Button
    Accessible.name: "引用 " + senderName + "：" + preview
    Accessible.onPressAction: if (tapped) tapped()

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 4
        spacing: 6

        Text {
            objectName: "quoteText"
            Layout.fillWidth: true
            text: cell.senderName.length > 0 ? cell.senderName + "：" + cell.preview : cell.preview
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: ThemeExtensions.textSecondary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)

            TapHandler {
                onTapped: if (cell.tapped) cell.tapped()
            }
        }

        ToolButton {
            objectName: "quoteCloseButton"
            // A click leaves the focus where it was (the input field above which the quote sits).
            focusPolicy: Qt.TabFocus
            ToolTip.visible: hovered
            ToolTip.text: "取消引用"
            Accessible.name: "取消引用"
            onClicked: if (cell.closed) cell.closed()

            contentItem: AppIcon {
                icon: "clear"
                size: 16
                color: ThemeExtensions.textTertiary
            }
        }
    }
}

import QtQuick
import QtQuick.Window
import Brevant

// What the kit's dialogs share: a card on the surface colour with the title
// (bold, extra large, after an optional icon), the dialog's body, and its
// buttons along the bottom right. As wide as its text needs, at least 280
// and at most 560, and 40 clear of the window's sides.
FocusScope {
    id: frame

    property string title
    // An AppIcon before the title, or none.
    property string titleIcon
    property color titleIconColor: ThemeExtensions.primaryColor
    // How wide the body would like to be, unwrapped.
    property real bodyWidthHint: 0
    default property alias body: bodyHolder.data
    property alias actions: actionRow.data

    readonly property real maxWidth: Math.max(280, Math.min(560, (Window.window ? Window.window.width : 640) - 80))

    implicitWidth: Math.max(280, Math.min(maxWidth, Math.max(titleRow.implicitWidth, actionRow.implicitWidth,
                                                              bodyWidthHint) + 48))
    implicitHeight: column.implicitHeight + 48

    Rectangle {
        anchors.fill: parent
        radius: ThemeExtensions.radiusXLarge
        color: ThemeExtensions.surfaceColor
    }

    Column {
        id: column

        x: 24
        y: 24
        width: frame.width - 48
        spacing: 16

        Row {
            id: titleRow

            spacing: 8

            AppIcon {
                objectName: "dialogTitleIcon"
                anchors.verticalCenter: parent.verticalCenter
                visible: frame.titleIcon.length > 0
                icon: frame.titleIcon
                size: 28
                color: frame.titleIconColor
            }

            Text {
                objectName: "dialogTitle"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, column.width - (frame.titleIcon.length > 0 ? 36 : 0))
                text: frame.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: ThemeExtensions.textPrimary
                font.pixelSize: Math.round(ThemeExtensions.fontSizeXL)
                font.bold: true
            }
        }

        Item {
            id: bodyHolder

            width: column.width
            height: childrenRect.height
        }

        Row {
            id: actionRow

            objectName: "dialogActions"
            anchors.right: parent.right
            spacing: 8
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// A dense row under the messages tab's title while announcements are unread:
// a loudspeaker, the count and a chevron. Nothing at all below one.
ItemDelegate {
    id: hint

    property int unreadCount: 0

    visible: unreadCount >= 1
    implicitHeight: visible ? 40 : 0
    focusPolicy: Qt.TabFocus
    Accessible.name: label.text
    // Qt's own press action of a button does not click it.
    Accessible.onPressAction: if (enabled) clicked()

    background: Rectangle {
        color: hint.down ? Qt.darker(ThemeExtensions.surfaceColor, 1.05) : ThemeExtensions.surfaceColor
    }

    contentItem: RowLayout {
        spacing: 12

        AppIcon {
            Layout.leftMargin: 4
            icon: "campaign"
            size: 20
            color: ThemeExtensions.primaryColor
            Accessible.ignored: true
        }
        Label {
            id: label

            objectName: "announcementHintText"
            Layout.fillWidth: true
            text: hint.unreadCount + " 条未读公告"
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: ThemeExtensions.textPrimary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
            Accessible.ignored: true
        }
        AppIcon {
            icon: "chevronRight"
            size: 20
            color: ThemeExtensions.textTertiary
            Accessible.ignored: true
        }
    }
}

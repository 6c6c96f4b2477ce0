import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// A shared location: a pin, the place's name (else its address, else "位置")
// with the address under it, and a chevron. There is no map picture.
MessageCardFrame {
    id: card

    property string name
    property string address

    readonly property string subtitle: CardMessageTexts.locationSubtitle(address)

    header: "位置"
    title: CardMessageTexts.locationTitle(name, address)
    Accessible.description: subtitle

    body: RowLayout {
        width: parent.width
        spacing: 12

        Rectangle {
            implicitWidth: 40
            implicitHeight: 40
            radius: 8
            color: Qt.alpha(ThemeExtensions.primaryColor, 0.12)

            AppIcon {
                anchors.centerIn: parent
                size: 22
                color: ThemeExtensions.primaryColor
                icon: "M12 21 C12 21 5 14 5 9 A7 7 0 0 1 19 9 C19 14 12 21 12 21 Z M12 6.5 A2.5 2.5 0 1 0 12 11.5 A2.5 2.5 0 1 0 12 6.5"
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Label {
                objectName: "locationTitle"
                Layout.fillWidth: true
                text: card.title
                elide: Text.ElideRight
                maximumLineCount: 1
                color: ThemeExtensions.textPrimary
                font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
            }

            Label {
                objectName: "locationAddress"
                Layout.fillWidth: true
                visible: card.subtitle !== ""
                text: card.subtitle
                elide: Text.ElideRight
                maximumLineCount: 1
                color: ThemeExtensions.textTertiary
                font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
            }
        }

        AppIcon {
            icon: "chevronRight"
            size: 18
            color: "#9E9E9E"
        }
    }
}

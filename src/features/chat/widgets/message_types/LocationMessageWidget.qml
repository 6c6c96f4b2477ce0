import QtQuick
import QtQuick.Controls.Basic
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

    // Pin, texts and chevron side by side, each centred on the row.
    body: Item {
        width: parent.width
        implicitHeight: Math.max(pin.height, texts.height, chevron.height)

        Rectangle {
            id: pin

            y: Math.round((parent.height - height) / 2)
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

        Column {
            id: texts

            anchors.left: pin.right
            anchors.leftMargin: 12
            anchors.right: chevron.left
            anchors.rightMargin: 12
            y: Math.round((parent.height - height) / 2)
            spacing: 2

            Label {
                objectName: "locationTitle"
                width: parent.width
                text: card.title
                elide: Text.ElideRight
                maximumLineCount: 1
                color: ThemeExtensions.textPrimary
                font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
            }

            Label {
                objectName: "locationAddress"
                width: parent.width
                visible: card.subtitle !== ""
                text: card.subtitle
                elide: Text.ElideRight
                maximumLineCount: 1
                color: ThemeExtensions.textTertiary
                font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
            }
        }

        AppIcon {
            id: chevron

            anchors.right: parent.right
            y: Math.round((parent.height - height) / 2)
            icon: "chevronRight"
            size: 18
            color: "#9E9E9E"
        }
    }
}

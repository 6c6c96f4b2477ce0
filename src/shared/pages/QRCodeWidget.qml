import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// A QR card (avatar, name, the code, a subtitle and the product's name) with
// a button that saves the card, without the button, as a PNG.
Flickable {
    id: widget

    property string qrData
    property string name
    property string avatar
    property string subtitle

    readonly property Item card: card

    contentWidth: width
    contentHeight: column.implicitHeight + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    QRCodeCardSaver {
        id: saver

        objectName: "qrCardSaver"
    }

    ColumnLayout {
        id: column

        x: 20
        y: 20
        width: widget.width - 40
        spacing: 0

        Item {
            Layout.preferredHeight: 44
        }

        Rectangle {
            id: card

            objectName: "qrCard"
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: cardColumn.implicitWidth + 48
            implicitHeight: cardColumn.implicitHeight + 48
            radius: 8
            color: ThemeExtensions.surfaceColor

            // The shadow: black at 25/255, 5 down, soft over 10.
            Repeater {
                model: 5

                Rectangle {
                    required property int index

                    z: -1
                    x: -index * 2
                    y: 5 - index * 2
                    width: card.width + index * 4
                    height: card.height + index * 4
                    radius: 8 + index * 2
                    color: "transparent"
                    border.width: 2
                    border.color: Qt.rgba(0, 0, 0, 25 / 255 * (1 - index / 5) / 2)
                }
            }

            ColumnLayout {
                id: cardColumn

                x: 24
                y: 24
                spacing: 0

                AvatarView {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 80
                    Layout.preferredHeight: 80
                    avatar: widget.avatar
                    name: widget.name
                }

                Item {
                    Layout.preferredHeight: 16
                }

                Label {
                    objectName: "qrCardName"
                    Layout.alignment: Qt.AlignHCenter
                    text: widget.name
                    textFormat: Text.PlainText
                    color: ThemeExtensions.textPrimary
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeXL)
                    font.bold: true
                }

                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 12
                    Layout.bottomMargin: 12
                    implicitWidth: code.implicitWidth + 20
                    implicitHeight: code.implicitHeight + 20
                    radius: 8
                    color: "white"

                    QRCodeImage {
                        id: code

                        objectName: "qrCodeImage"
                        x: 10
                        y: 10
                        width: implicitWidth
                        height: implicitHeight
                        qrData: widget.qrData
                        Accessible.role: Accessible.Graphic
                        Accessible.name: "二维码"
                    }
                }

                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: widget.subtitle
                    textFormat: Text.PlainText
                    color: ThemeExtensions.textSecondary
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                }

                Label {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 4
                    text: "Brevant"
                    textFormat: Text.PlainText
                    color: ThemeExtensions.textSecondary
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                    font.bold: true
                }
            }
        }

        Item {
            Layout.preferredHeight: 32
        }

        FilledButton {
            objectName: "saveQRCodeButton"
            Layout.alignment: Qt.AlignHCenter
            text: "保存二维码"
            Accessible.name: "保存二维码"
            pressedCallback: () => saver.save(card)
        }
    }
}

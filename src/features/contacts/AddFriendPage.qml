import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// Finding a new friend: a search by phone number or e-mail address that
// opens the found user's card, a QR code read from a picture, and the way to
// the user's own QR card. Its state lives in AddFriendController.
Rectangle {
    id: page

    readonly property alias controller: controller
    // The QR code glyph of the my-QR card, on the icons' 24-unit grid.
    readonly property string qrCodePath: "M3 3 H10 V10 H3 Z M14 3 H21 V10 H14 Z M3 14 H10 V21 H3 Z "
                                         + "M6 6 H7 V7 H6 Z M17 6 H18 V7 H17 Z M6 17 H7 V18 H6 Z "
                                         + "M14 14 H17 V17 H14 Z M20 14 V17 M14 20 H21"

    color: ThemeExtensions.backgroundColor
    Accessible.role: Accessible.Pane
    Accessible.name: "添加朋友"
    // The field asks for the focus as it is made, before the navigator shows
    // the page; it asks again once the page is shown.
    StackView.onActivated: searchField.forceActiveFocus()

    AddFriendController {
        id: controller

        objectName: "addFriendController"
    }

    // One of the two cards: an icon box, a title over a subtitle, a chevron.
    component EntryCard: AbstractButton {
        id: card

        property string title
        property string subtitle
        property string iconName
        property color boxColor
        property color iconColor
        property var pressedCallback: null

        function press() {
            if (typeof pressedCallback === "function")
                pressedCallback();
        }

        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        padding: 16
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: title
        Accessible.description: subtitle
        Accessible.onPressAction: press()
        onClicked: press()
        Keys.onReturnPressed: press()
        Keys.onEnterPressed: press()

        background: Rectangle {
            radius: 12
            color: card.down ? Qt.darker(ThemeExtensions.surfaceColor, 1.04) : ThemeExtensions.surfaceColor
            border.width: card.visualFocus ? 2 : 0
            border.color: ThemeExtensions.primaryColor
        }

        contentItem: RowLayout {
            spacing: 16

            Rectangle {
                Layout.preferredWidth: 60
                Layout.preferredHeight: 60
                radius: 12
                color: card.boxColor

                AppIcon {
                    anchors.centerIn: parent
                    icon: card.iconName
                    size: 32
                    color: card.iconColor
                    Accessible.ignored: true
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4

                Label {
                    Layout.fillWidth: true
                    text: card.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: ThemeExtensions.textPrimary
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                    font.bold: true
                    Accessible.ignored: true
                }

                Label {
                    Layout.fillWidth: true
                    text: card.subtitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: ThemeExtensions.textTertiary
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
                    Accessible.ignored: true
                }
            }

            AppIcon {
                icon: "chevronRight"
                size: 20
                color: "#9E9E9E"
                Accessible.ignored: true
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "添加朋友"
        }

        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: body.implicitHeight
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: body

                width: parent.width
                spacing: 0

                SearchTextField {
                    id: searchField

                    objectName: "addFriendSearchField"
                    Layout.fillWidth: true
                    Layout.margins: 16
                    hintText: "搜索手机号/邮箱"
                    autofocus: true
                    searchCallback: () => controller.search(searchField.text)
                }

                BusyIndicator {
                    objectName: "addFriendSearchProgress"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.margins: 16
                    visible: controller.searching
                    running: visible
                    Accessible.name: "搜索中"
                }

                EntryCard {
                    objectName: "addFriendScanCard"
                    title: "扫一扫"
                    subtitle: "扫描二维码名片"
                    iconName: "qrScanner"
                    boxColor: Qt.rgba(ThemeExtensions.primaryColor.r, ThemeExtensions.primaryColor.g,
                                      ThemeExtensions.primaryColor.b, 51 / 255)
                    iconColor: ThemeExtensions.primaryColor
                    pressedCallback: () => controller.scanPicture()
                }

                EntryCard {
                    objectName: "addFriendMyQRCodeCard"
                    Layout.topMargin: 16
                    Layout.bottomMargin: 16
                    title: "我的二维码"
                    subtitle: "我的二维码名片"
                    iconName: page.qrCodePath
                    boxColor: "#E8F5E9"
                    iconColor: "#4CAF50"
                    pressedCallback: () => controller.openMyQRCode()
                }
            }
        }
    }
}

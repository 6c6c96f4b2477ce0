import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// The contacts tab: the notification bell and the "+" menu, the search
// entry, then one list: the fixed cells ("新的朋友", "标签", "文件传输助手"),
// the contacts in letter sections, and the number of friends.
Rectangle {
    id: page

    // Room kept free at the bottom for the narrow layout's floating tab bar.
    property real bottomPadding: 0
    readonly property alias controller: controller

    color: ThemeExtensions.backgroundColor
    Accessible.role: Accessible.Pane
    Accessible.name: "通讯录"

    LoginStatusCheck {
        objectName: "loginStatusCheck"
    }

    ContactListController {
        id: controller

        objectName: "contactListController"
    }

    // One fixed cell: its icon, its title, and a chevron or `badgeText`.
    component FixedCell: Rectangle {
        id: cell

        property string title
        property string icon
        property string badgeText
        // function()
        property var tapCallback: null

        function tap() {
            if (typeof tapCallback === "function")
                tapCallback();
        }

        width: ListView.view ? ListView.view.width : parent.width
        implicitHeight: 56
        color: ThemeExtensions.surfaceColor
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: title
        Accessible.description: badgeText.length > 0 ? badgeText + " 个新的好友申请" : ""
        Accessible.onPressAction: tap()
        Keys.onReturnPressed: tap()
        Keys.onEnterPressed: tap()
        Keys.onSpacePressed: tap()

        TapHandler {
            onTapped: cell.tap()
        }

        Rectangle {
            anchors.fill: parent
            visible: cell.activeFocus
            color: "transparent"
            border.width: 2
            border.color: ThemeExtensions.primaryColor
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 12

            AppIcon {
                Layout.alignment: Qt.AlignVCenter
                icon: cell.icon
                size: 24
                color: ThemeExtensions.primaryColor
                Accessible.ignored: true
            }

            Label {
                Layout.fillWidth: true
                text: cell.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: ThemeExtensions.textPrimary
                font.pixelSize: Math.round(ThemeExtensions.fontSizeLarge)
                Accessible.ignored: true
            }

            Rectangle {
                objectName: "requestBadge"
                visible: cell.badgeText.length > 0
                Layout.alignment: Qt.AlignVCenter
                Layout.rightMargin: 8
                implicitWidth: badgeLabel.implicitWidth + 16
                implicitHeight: badgeLabel.implicitHeight + 4
                radius: 10
                color: "#F56C6C"

                Label {
                    id: badgeLabel

                    objectName: "requestBadgeText"
                    anchors.centerIn: parent
                    text: cell.badgeText
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 12
                    font.bold: true
                    Accessible.ignored: true
                }
            }

            AppIcon {
                objectName: "cellChevron"
                visible: cell.badgeText.length === 0
                Layout.alignment: Qt.AlignVCenter
                icon: "chevronRight"
                size: 20
                color: ThemeExtensions.textTertiary
                Accessible.ignored: true
            }
        }

        Rectangle {
            anchors.left: parent.left
            anchors.leftMargin: 52
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: ThemeExtensions.dividerColor
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "通讯录"
            leading: Component {
                NotificationCenterEntry {}
            }
            actions: [
                ChatMenuButton {
                    showGroupChat: true
                    showAddFriend: true
                    showScan: true
                }
            ]
        }

        CommonSearchBar {
            objectName: "contactSearchBar"
            Layout.fillWidth: true
            tapCallback: () => controller.tapSearch()
        }

        ListView {
            id: list

            // Rows that arrive in an empty list go in above the cells, which
            // would then stand out of sight: the first rows start at the top.
            property bool filled: false

            objectName: "contactList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: controller.model
            bottomMargin: page.bottomPadding
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: true
            Accessible.role: Accessible.List
            Accessible.name: "联系人列表"

            header: Column {
                width: ListView.view.width

                FixedCell {
                    objectName: "newFriendsCell"
                    width: parent.width
                    title: "新的朋友"
                    icon: "personAdd"
                    badgeText: controller.requestBadgeText
                    tapCallback: () => controller.tapNewFriends()
                }

                FixedCell {
                    objectName: "tagsCell"
                    width: parent.width
                    title: "标签"
                    // A tag with its hole.
                    icon: "M3 4 H12 L21 13 L13 21 L3 11 Z M9 8 A1.5 1.5 0 1 1 6 8 A1.5 1.5 0 1 1 9 8"
                    tapCallback: () => controller.tapTags()
                }

                FixedCell {
                    objectName: "fileTransferCell"
                    width: parent.width
                    title: "文件传输助手"
                    icon: "insertDriveFile"
                    tapCallback: () => controller.tapFileTransfer()
                }
            }

            section.property: "section"
            section.criteria: ViewSection.FullString
            // A Text, not a Label: a Label insists on reading as static text.
            section.delegate: Text {
                required property string section

                width: ListView.view.width
                text: section
                textFormat: Text.PlainText
                leftPadding: 16
                rightPadding: 16
                topPadding: 8
                bottomPadding: 8
                color: ThemeExtensions.textTertiary
                font.bold: true
                font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                Accessible.role: Accessible.Heading
                Accessible.name: section
            }

            delegate: ContactTile {
                required property int index

                width: ListView.view.width
                selected: controller.openKey.length > 0 && controller.openKey === userId
                // Between the rows of one section only.
                showDivider: ListView.nextSection === ListView.section
                tapCallback: () => controller.tapContact(contact)
                onActiveFocusChanged: {
                    if (activeFocus && ListView.view)
                        ListView.view.positionViewAtIndex(index, ListView.Contain);
                }
            }

            footer: Column {
                width: ListView.view.width

                Item {
                    width: parent.width
                    visible: controller.friendCount === 0
                    height: visible ? empty.implicitHeight + 128 : 0

                    EmptyContactsWidget {
                        id: empty

                        objectName: "contactsEmpty"
                        anchors.centerIn: parent
                        width: parent.width - 32
                    }
                }

                Label {
                    objectName: "friendCount"
                    width: parent.width
                    text: controller.friendCountText
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    topPadding: 16
                    bottomPadding: 16
                    color: ThemeExtensions.textTertiary
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
                }
            }

            onCountChanged: {
                if (count === 0) {
                    filled = false;
                } else if (!filled) {
                    filled = true;
                    positionViewAtBeginning();
                }
            }

            ScrollBar.vertical: ScrollBar {}
        }
    }
}

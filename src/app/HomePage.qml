import QtQuick
import QtQuick.Controls.Basic
import Brevant

// The signed-in main window: five tabs with their badges, in the wide layout
// (icon rail, resizable list panel, detail panel with a navigator of its
// own) when the window is wider than high, else in the narrow layout (the
// tab's page over the window and a floating capsule tab bar).
Rectangle {
    id: page

    readonly property alias controller: controller
    readonly property var tabs: [
        {
            "label": "消息",
            "icon": "M4 5 H20 A1 1 0 0 1 21 6 V16 A1 1 0 0 1 20 17 H9 L5 20 V17 H4 A1 1 0 0 1 3 16 V6 A1 1 0 0 1 4 5 Z",
            "page": "qrc:/Brevant/features/chat/ConversationListPage.qml"
        },
        {
            "label": "通讯录",
            "icon": "M15 8 A4 4 0 1 1 7 8 A4 4 0 1 1 15 8 M3 20 C3 15 19 15 19 20 M17 4 A3 3 0 0 1 17 11 M20 14 C21.5 15 22 16.5 22 18",
            "page": "qrc:/Brevant/features/contacts/ContactListPage.qml"
        },
        {
            "label": "网盘",
            "icon": "M7 18 H17 A4 4 0 0 0 17.5 10 A6 6 0 0 0 6 9 A4.5 4.5 0 0 0 7 18 Z",
            "page": "qrc:/Brevant/features/cloud_drive/CloudDrivePage.qml"
        },
        {
            "label": "工作台",
            "icon": "M4 8 H20 V19 H4 Z M9 8 V5 H15 V8 M4 13 H20",
            "page": "qrc:/Brevant/features/office/OfficePage.qml"
        },
        {
            "label": "我",
            "icon": "M16 8 A4 4 0 1 1 8 8 A4 4 0 1 1 16 8 M4 21 C4 15 20 15 20 21",
            "page": "qrc:/Brevant/features/profile/ProfilePage.qml"
        }
    ]
    readonly property string selectedPage: controller.selectedTab >= 0 && controller.selectedTab < tabs.length
                                           ? tabs[controller.selectedTab].page : ""

    function badgeOf(index) {
        if (index === 0)
            return controller.unreadMessageCount;
        if (index === 1)
            return controller.unreadFriendRequestCount;
        return 0;
    }

    color: ThemeExtensions.backgroundColor

    HomePageController {
        id: controller
    }

    // One tab: an icon in a circle, with its label in the tab bar; the
    // label is what assistive technology reads in the rail.
    component TabItem: Item {
        id: item

        required property int index
        required property var modelData
        property bool vertical: false
        readonly property bool selected: controller.selectedTab === index
        property color tint: selected ? ThemeExtensions.primaryColor : ThemeExtensions.unselectedColor

        objectName: "tab" + index
        implicitWidth: vertical ? 46 : 52
        implicitHeight: vertical ? 46 : 52

        Accessible.role: Accessible.PageTab
        Accessible.name: modelData.label
        Accessible.selected: selected
        Accessible.onPressAction: controller.onNavTap(index)

        Behavior on tint {
            ColorAnimation {
                duration: 220
                easing.type: Easing.OutQuad
            }
        }

        Rectangle {
            anchors.centerIn: parent
            width: 52
            height: 52
            radius: 26
            visible: !item.vertical
            color: item.selected ? Qt.alpha(ThemeExtensions.textPrimary, 0.1) : "transparent"

            Behavior on color {
                ColorAnimation {
                    duration: 220
                    easing.type: Easing.OutCubic
                }
            }
        }

        Column {
            anchors.centerIn: parent
            spacing: 1

            UnreadBadge {
                objectName: "badge" + item.index
                anchors.horizontalCenter: parent.horizontalCenter
                width: 22
                height: 22
                count: page.badgeOf(item.index)

                AppIcon {
                    width: 22
                    height: 22
                    icon: item.modelData.icon
                    color: item.tint
                    size: 22
                }

                // A new announcement waits unseen.
                Rectangle {
                    objectName: "announcementDot"
                    visible: item.index === 3 && controller.hasNewAnnouncement
                    x: 22 + 3 - width
                    y: -3
                    width: 8
                    height: 8
                    radius: 4
                    color: "#F56C6C"
                }
            }

            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: !item.vertical
                width: 50
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                maximumLineCount: 1
                text: item.modelData.label
                color: item.tint
                font.pixelSize: 10
                font.weight: Font.DemiBold
                Accessible.ignored: true
            }
        }

        TapHandler {
            onTapped: controller.onNavTap(item.index)
        }
    }

    // ---- Wide layout ----

    Loader {
        id: wide

        objectName: "wideLayout"
        anchors.fill: parent
        active: controller.landscape
        sourceComponent: Row {
            Column {
                objectName: "rail"
                width: 46
                height: parent.height
                topPadding: 12

                Repeater {
                    model: page.tabs

                    TabItem {
                        vertical: true
                    }
                }
            }

            Loader {
                objectName: "listPanel"
                width: controller.listPanelWidth
                height: parent.height
                source: page.selectedPage
            }

            Rectangle {
                objectName: "divider"
                width: 8
                height: parent.height
                color: ThemeExtensions.surfaceColor

                HoverHandler {
                    cursorShape: Qt.SplitHCursor
                }

                DragHandler {
                    property real last: 0

                    target: null
                    xAxis.enabled: true
                    yAxis.enabled: false
                    cursorShape: Qt.SplitHCursor
                    onActiveChanged: last = 0
                    onTranslationChanged: {
                        controller.dragDivider(translation.x - last);
                        last = translation.x;
                    }
                }
            }

            Rectangle {
                objectName: "detailPanel"
                width: parent.width - 46 - controller.listPanelWidth - 8
                height: parent.height
                color: ThemeExtensions.backgroundColor
                clip: true

                AppNavigator {
                    anchors.fill: parent
                    navigatorKey: controller.detailNavigatorKey
                    initialRoute: "/empty"
                    animated: false
                }
            }
        }
    }

    // ---- Narrow layout ----

    Loader {
        id: narrow

        objectName: "narrowLayout"
        anchors.fill: parent
        active: !controller.landscape
        sourceComponent: Item {
            readonly property real bottomOffset: controller.bottomOffset(0)

            Loader {
                id: tabPage

                objectName: "tabPage"
                anchors.fill: parent
                source: page.selectedPage
                // The page's content keeps clear of the floating bar.
                onLoaded: item.bottomPadding = Qt.binding(() => parent.bottomOffset + 64 + 8)
            }

            // The floating capsule tab bar.
            Item {
                id: bar

                objectName: "tabBar"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.bottomMargin: parent.bottomOffset
                height: 64

                // The shadow, drawn like the bottom action bar's: soft rings fading out.
                Repeater {
                    model: 6

                    Rectangle {
                        required property int index

                        x: -index * 2
                        y: 4 - index * 2
                        width: bar.width + index * 4
                        height: bar.height + index * 4
                        radius: height / 2
                        color: "transparent"
                        border.width: 2
                        border.color: Qt.rgba(0, 0, 0, (ThemeProvider.isDarkMode ? 0.30 : 0.14) * (1 - index / 6) / 3)
                    }
                }

                // The page behind the bar, blurred, where the scene graph runs
                // shaders; the fill alone otherwise.
                Loader {
                    objectName: "tabBarBlur"
                    anchors.fill: parent
                    active: GraphicsInfo.api !== GraphicsInfo.Software
                    source: "TabBarBlur.qml"
                    onLoaded: {
                        item.sourceItem = tabPage;
                        item.sourceRect = Qt.binding(() => Qt.rect(bar.x, bar.y, bar.width, bar.height));
                    }
                }

                Rectangle {
                    anchors.fill: parent
                    radius: 32
                    color: Qt.alpha(ThemeProvider.isDarkMode ? ThemeExtensions.surfaceColor : "white", 0.8)
                    border.width: 0.1
                    border.color: ThemeProvider.isDarkMode ? "white" : Qt.rgba(0, 0, 0, 0.8)
                }

                // Pointer events on the bar stay with the bar.
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.AllButtons
                }

                Row {
                    anchors.fill: parent

                    Repeater {
                        model: page.tabs

                        TabItem {
                            width: bar.width / page.tabs.length
                            height: bar.height
                        }
                    }
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// The organisation's announcements: all of them or the unread ones, 20 a
// page with endless scrolling, each as a card that opens its detail page and
// offers "已读" while unread.
Rectangle {
    id: page

    color: ThemeExtensions.backgroundColor

    LoginStatusCheck {
        objectName: "loginStatusCheck"
    }

    AnnouncementListController {
        id: controller

        objectName: "announcementListController"
        onScrollToTop: list.positionViewAtBeginning()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "组织公告"
        }

        // Two equal pill tabs; the chosen one filled with the primary colour.
        Rectangle {
            objectName: "announcementTabs"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            Layout.bottomMargin: 4
            implicitHeight: 40
            radius: height / 2
            color: ThemeExtensions.surfaceColor

            RowLayout {
                anchors.fill: parent
                anchors.margins: 4
                spacing: 4

                Repeater {
                    model: ["全部", "未读"]

                    delegate: AbstractButton {
                        id: tab

                        required property int index
                        required property string modelData
                        readonly property bool selected: controller.tabIndex === index

                        objectName: index === 0 ? "allTab" : "unreadTab"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        focusPolicy: Qt.NoFocus
                        checkable: false
                        Accessible.role: Accessible.PageTab
                        Accessible.name: modelData
                        Accessible.onPressAction: controller.selectTab(index)
                        onClicked: controller.selectTab(index)

                        background: Rectangle {
                            radius: height / 2
                            color: tab.selected ? ThemeExtensions.primaryColor : "transparent"
                            Behavior on color { ColorAnimation { duration: 160 } }
                        }

                        contentItem: Item {
                            Row {
                                anchors.centerIn: parent
                                spacing: 6

                                Label {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: tab.modelData
                                    textFormat: Text.PlainText
                                    color: tab.selected ? ThemeExtensions.surfaceColor : ThemeExtensions.textSecondary
                                    font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                                    font.weight: tab.selected ? Font.DemiBold : Font.Normal
                                    Behavior on color { ColorAnimation { duration: 160 } }
                                }

                                // The unread total of the last first page.
                                Rectangle {
                                    objectName: "unreadPill"
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: tab.index === 1 && controller.unreadCount > 0
                                    width: Math.max(18, pillText.implicitWidth + 10)
                                    height: 18
                                    radius: 9
                                    color: tab.selected ? ThemeExtensions.surfaceColor : ThemeExtensions.primaryColor

                                    Label {
                                        id: pillText

                                        objectName: "unreadPillText"
                                        anchors.centerIn: parent
                                        text: KitRules.badgeText(controller.unreadCount)
                                        textFormat: Text.PlainText
                                        color: tab.selected ? ThemeExtensions.primaryColor : ThemeExtensions.surfaceColor
                                        font.pixelSize: Math.round(ThemeExtensions.fontSizeXSmall)
                                        font.weight: Font.DemiBold
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ProgressRing {
                objectName: "loadingIndicator"
                anchors.centerIn: parent
                width: 32
                height: 32
                color: ThemeExtensions.primaryColor
                visible: controller.loading
            }

            // A failed first page: in place of any rows loaded before.
            Column {
                objectName: "errorView"
                anchors.centerIn: parent
                width: parent.width - 48
                spacing: 12
                visible: !controller.loading && controller.hasError

                AppIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    icon: "errorOutline"
                    size: 48
                    color: ThemeExtensions.textTertiary
                    Accessible.ignored: true
                }

                Label {
                    objectName: "errorText"
                    width: parent.width
                    text: controller.error
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    color: ThemeExtensions.textSecondary
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
                }

                Button {
                    objectName: "retryButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    flat: true
                    text: "重新加载"
                    palette.buttonText: ThemeExtensions.primaryColor
                    Accessible.onPressAction: controller.load()
                    onClicked: controller.load()
                }
            }

            ListView {
                id: list

                // Pulled down this far past the top, a release reloads.
                readonly property real refreshPull: 64
                property bool pulledToRefresh: false

                objectName: "announcementList"
                anchors.fill: parent
                visible: !controller.loading && !controller.hasError
                clip: true
                topMargin: 8
                bottomMargin: 16
                spacing: 12
                boundsBehavior: Flickable.DragOverBounds
                flickableDirection: Flickable.VerticalFlick
                model: controller.items

                onContentYChanged: {
                    if (dragging && verticalOvershoot < -refreshPull)
                        pulledToRefresh = true;
                    if (visible && count > 0)
                        controller.listScrolled(contentHeight - height - contentY + originY);
                }
                onDraggingChanged: {
                    if (!dragging && pulledToRefresh) {
                        pulledToRefresh = false;
                        controller.load();
                    }
                }

                delegate: AnnouncementCard {
                    width: ListView.view.width - 32
                    x: 16
                    onOpened: controller.openDetail(index)
                    onMarkReadPressed: controller.markRead(objectId)
                }

                footer: Item {
                    width: ListView.view.width
                    height: list.count > 0 ? 52 : 0
                    visible: list.count > 0

                    ProgressRing {
                        objectName: "loadingMoreIndicator"
                        anchors.centerIn: parent
                        width: 20
                        height: 20
                        color: ThemeExtensions.primaryColor
                        visible: controller.loadingMore
                    }

                    Button {
                        objectName: "loadMoreButton"
                        anchors.centerIn: parent
                        flat: true
                        visible: !controller.loadingMore && controller.hasMore
                        text: "加载更多"
                        palette.buttonText: ThemeExtensions.primaryColor
                        Accessible.onPressAction: controller.loadMore()
                        onClicked: controller.loadMore()
                    }

                    Label {
                        objectName: "noMoreText"
                        anchors.centerIn: parent
                        visible: !controller.loadingMore && !controller.hasMore
                        text: "没有更多了"
                        textFormat: Text.PlainText
                        color: ThemeExtensions.textTertiary
                        font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
                    }
                }

                // Nothing to show: still pulls to refresh.
                header: Item {
                    width: ListView.view.width
                    height: list.count === 0 ? Math.max(list.height - 24, emptyState.implicitHeight) : 0
                    visible: list.count === 0

                    EmptyState {
                        id: emptyState

                        objectName: "emptyState"
                        anchors.top: parent.top
                        anchors.topMargin: page.height / 5
                        width: parent.width
                        icon: controller.tabIndex === 1 ? "markEmailRead" : "campaign"
                        message: controller.tabIndex === 1 ? "暂无未读公告" : "暂无公告"
                    }
                }
            }
        }
    }
}

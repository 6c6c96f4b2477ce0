import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// One row of the messages tab: the avatar with the unread badge or the muted
// dot, the name and the time, the preview and the state icons. A tap opens
// the conversation (or closes it when it is the open one); a long press or a
// right click opens its menu; files dragged onto it open it with the files.
Rectangle {
    id: tile

    required property var conversation
    required property string objectId
    required property string conversationId
    required property string type
    required property string title
    required property string avatar
    required property string lastMessagePreview
    required property var activityTime
    required property int unreadCount
    required property bool isTop
    required property bool isMute
    required property int index
    property ConversationListController controller: null

    readonly property bool selected: controller !== null && controller.currentConversationId !== ""
                                     && controller.currentConversationId === objectId
    readonly property bool dragHovered: controller !== null && controller.hoveredConversationId === objectId
    readonly property bool inCall: controller !== null && controller.callConversationId !== ""
                                   && controller.callConversationId === objectId
    readonly property string timeText: {
        void (controller ? controller.minuteTick : 0);
        return controller ? controller.timeText(activityTime) : "";
    }

    objectName: "conversationTile_" + conversationId
    implicitHeight: 72
    color: selected ? Qt.rgba(ThemeExtensions.primaryColor.r, ThemeExtensions.primaryColor.g,
                              ThemeExtensions.primaryColor.b, 0.2)
                    : ThemeExtensions.surfaceColor

    Accessible.role: Accessible.ListItem
    Accessible.name: title + (unreadCount > 0 ? "，" + unreadCount + " 条未读" : "") + "，" + lastMessagePreview
    Accessible.selected: selected
    Accessible.onPressAction: if (controller) controller.tapConversation(conversation)

    // Tab walks the rows; Enter or Space opens one, the menu key its menu.
    activeFocusOnTab: true
    onActiveFocusChanged: {
        if (activeFocus && ListView.view)
            ListView.view.positionViewAtIndex(index, ListView.Contain);
    }
    Keys.onReturnPressed: if (controller) controller.tapConversation(conversation)
    Keys.onEnterPressed: if (controller) controller.tapConversation(conversation)
    Keys.onSpacePressed: if (controller) controller.tapConversation(conversation)
    Keys.onMenuPressed: if (controller) controller.showMenu(conversation)

    TapHandler {
        objectName: "tileTap"
        enabled: !tile.dragHovered
        acceptedButtons: Qt.LeftButton
        onTapped: if (tile.controller) tile.controller.tapConversation(tile.conversation)
        onLongPressed: if (tile.controller) tile.controller.showMenu(tile.conversation)
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: if (tile.controller) tile.controller.showMenu(tile.conversation)
    }

    // Files dragged from the desktop.
    DropArea {
        objectName: "tileDropArea"
        anchors.fill: parent
        onEntered: drag => {
            drag.accepted = drag.hasUrls;
            if (!drag.accepted)
                return;
            drag.action = Qt.CopyAction;
            if (!tile.controller)
                return;
            tile.controller.dragEnteredList();
            tile.controller.dragHoverConversation(tile.conversation);
        }
        // Onto the next row or out of the list: the next row starts its own wait.
        onExited: if (tile.controller) tile.controller.dragLeaveList()
        onDropped: drop => {
            drop.acceptProposedAction();
            if (tile.controller)
                tile.controller.dropOnConversation(tile.conversation, drop.urls);
        }
    }

    // Where the keyboard's focus is.
    Rectangle {
        anchors.fill: parent
        visible: tile.activeFocus
        color: "transparent"
        border.width: 2
        border.color: ThemeExtensions.primaryColor
    }

    // The divider under the row.
    Rectangle {
        anchors.left: parent.left
        anchors.leftMargin: 76
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: ThemeExtensions.dividerColor
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12

        Item {
            Layout.preferredWidth: 48
            Layout.preferredHeight: 48

            AvatarView {
                objectName: "tileAvatar"
                anchors.fill: parent
                visible: tile.type === "single" || tile.type === "group"
                avatar: tile.avatar
                // A group without a picture shows "?".
                name: tile.type === "single" ? tile.title : ""
            }
            Rectangle {
                objectName: "fileTransferAvatar"
                anchors.fill: parent
                visible: tile.type === "file"
                radius: 6
                color: ThemeExtensions.primaryColor

                AppIcon {
                    anchors.centerIn: parent
                    icon: "insertDriveFile"
                    size: 26
                    color: "white"
                }
            }
            // Temporary, system and unknown conversations keep an empty place.

            Rectangle {
                objectName: "unreadCountBadge"
                visible: tile.unreadCount > 0 && !tile.isMute
                x: parent.width + 4 - width
                y: -4
                height: 18
                width: Math.max(height, countLabel.implicitWidth + 10)
                radius: height / 2
                color: "#F44336"

                Label {
                    id: countLabel

                    objectName: "unreadCountText"
                    anchors.centerIn: parent
                    // Not capped: 150 reads 150.
                    text: String(tile.unreadCount)
                    color: "white"
                    font.pixelSize: 11
                    font.bold: true
                }
            }
            Rectangle {
                objectName: "mutedUnreadDot"
                visible: tile.unreadCount > 0 && tile.isMute
                x: parent.width + 2 - width
                y: -2
                width: 8
                height: 8
                radius: 4
                color: "#F44336"
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 4

            RowLayout {
                id: titleRow

                Layout.fillWidth: true
                spacing: 8

                Label {
                    objectName: "tileTitle"
                    Layout.fillWidth: true
                    text: tile.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: ThemeExtensions.textPrimary
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeLarge)
                    font.weight: Font.Medium
                }
                Label {
                    id: timeLabel

                    objectName: "tileTime"
                    visible: tile.timeText !== ""
                             && tile.controller !== null
                             && tile.controller.showsTimeText(titleRow.width, timeMetrics.advanceWidth,
                                                              ThemeExtensions.fontSizeLarge)
                    text: tile.timeText
                    color: ThemeExtensions.textTertiary
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
                }
                TextMetrics {
                    id: timeMetrics

                    font: timeLabel.font
                    text: timeLabel.text
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 4

                Label {
                    objectName: "tilePreview"
                    Layout.fillWidth: true
                    text: tile.lastMessagePreview
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: ThemeExtensions.textSecondary
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
                }
                AppIcon {
                    objectName: "mutedIcon"
                    visible: tile.isMute
                    icon: "notificationsOff"
                    size: 16
                    color: ThemeExtensions.textTertiary
                    Accessible.ignored: true
                }
                AppIcon {
                    objectName: "pinnedIcon"
                    visible: tile.isTop
                    icon: "pushPin"
                    size: 16
                    color: ThemeExtensions.textTertiary
                    Accessible.ignored: true
                }
                AppIcon {
                    objectName: "callIcon"
                    visible: tile.inCall
                    icon: tile.controller && tile.controller.callIsVoice ? "phoneInTalk" : "videocam"
                    size: 16
                    color: ThemeExtensions.primaryColor
                    Accessible.ignored: true
                }
            }
        }
    }
}

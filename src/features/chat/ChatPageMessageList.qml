import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// The messages of the open conversation, the newest at the bottom, under the
// notice and pinned-message bar. Every drawn row is reported to the read
// store; Ctrl+C (Meta+C) copies the text message under the pointer. Whether
// the list starts at the top (few messages, all fitting) or is anchored at
// the newest end is the controller's decision.
MessageCopyShortcut {
    id: root

    // The open conversation (ConversationModel), or null.
    property var conversation: null
    property ChatPageController controller: null
    // The screen's operations: function(notice), function(message) for the
    // bar; function(message) to resend and to quote, function(text) to paste
    // into the input, function(user) to mention from an avatar.
    property var showNoticeDialog: null
    property var showPinnedMessage: null
    property var resendMessage: null
    property var quoteMessage: null
    property var pasteText: null
    property var mentionUser: null

    readonly property alias list: list
    readonly property string conversationId: controller ? controller.conversationId : ""
    readonly property bool isGroup: !!conversation && conversation.info.type === "group"
    // Absent notices and read marks count as equal.
    readonly property bool noticeUnread: {
        if (!conversation)
            return false;
        const notice = conversation.info.notice;
        const noticeId = notice ? notice.objectId : "";
        return conversation.readNoticeId !== noticeId;
    }
    property bool shrinkWrap: true

    function resolveLayout() {
        if (controller && list.count > 0)
            shrinkWrap = controller.resolveMessageListLayout(list.count);
    }

    Accessible.role: Accessible.Pane
    Accessible.name: "消息列表"

    Component.onCompleted: {
        if (controller)
            controller.messageList = list;
        resolveLayout();
    }
    onControllerChanged: if (controller) controller.messageList = list

    Connections {
        target: root.controller

        function onStoreChanged() {
            root.resolveLayout();
        }
        function onChanged() {
            root.shrinkWrap = root.controller.shrinkWrapMessageList;
        }
    }

    MessageVisibilityTracker {
        list: list
        model: root.controller ? root.controller.messageRows : null
        conversationId: root.conversationId
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ChatPageTopNotifications {
            objectName: "topNotifications"
            Layout.fillWidth: true
            visible: list.count === 0 || root.noticeUnread
            conversation: root.conversation
            conversationId: root.conversationId
            pinnedMessages: root.controller ? root.controller.pinnedMessages : []
            showNotice: root.showNoticeDialog
            showPinnedMessage: root.showPinnedMessage
        }

        Item {
            id: listArea

            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            ListView {
                id: list

                objectName: "messageListView"
                width: parent.width
                // Shrink-wrapped: as tall as its rows (at most the area), so
                // the first messages start at the top. The rows' height is
                // known once the list has laid them out for its last height:
                // taken after that layout, not within it (which would loop).
                Binding on height {
                    value: root.shrinkWrap ? Math.min(list.contentHeight, listArea.height) : listArea.height
                    delayed: true
                }
                visible: count > 0
                verticalLayoutDirection: ListView.BottomToTop
                // About one screen of rows is built ahead in each direction.
                cacheBuffer: Math.max(0, Math.round(listArea.height))
                reuseItems: true
                // The list has no highlight, but ListView still makes an
                // empty one and animates it after the current row (the
                // newest), which can lie thousands of pixels away; every
                // step of that animation draws the window again.
                highlightFollowsCurrentItem: false
                boundsBehavior: Flickable.StopAtBounds
                model: root.controller ? root.controller.messageRows : null
                Accessible.role: Accessible.List
                Accessible.name: "消息"

                // What every row shares (see MessageRowChooser).
                property var rowContext: ({
                        conversationId: root.conversationId,
                        isGroupChat: root.isGroup,
                        showNickname: root.isGroup && root.conversation.isShowNickname,
                        multiSelectMode: root.controller ? root.controller.isMultiSelectMode : false,
                        readOnly: false,
                        selectedIds: root.controller ? root.controller.selectedMessageIds : ({}),
                        senders: root.controller ? root.controller.senders : ({}),
                        toggleSelection: id => root.controller.toggleMessageSelection(id),
                        enterMultiSelect: message => root.controller.enterMultiSelectWith(message),
                        deleteMessage: message => root.controller.deleteMessageOfRow(message),
                        resendMessage: root.resendMessage,
                        quoteMessage: root.quoteMessage,
                        pasteText: root.pasteText,
                        mentionSender: root.mentionUser
                    })

                delegate: MessageRowChooser {}

                onCountChanged: root.resolveLayout()

                ScrollBar.vertical: ScrollBar {
                    objectName: "messageScrollBar"
                }
            }

            EmptyState {
                objectName: "emptyMessages"
                anchors.fill: parent
                visible: list.count === 0
                icon: "chatBubbleOutline"
                message: "暂无消息"
            }
        }
    }
}

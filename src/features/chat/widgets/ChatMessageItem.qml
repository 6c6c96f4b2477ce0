import QtQuick
import QtQuick.Controls.Basic
import Brevant

// One row of a message list: an optional time separator, then the message's
// MessageBubble (sender, content given by the row's kind, see
// MessageRowChooser, read state, quote, resend, selection). The bubble's
// menus and what its taps open are `actions`' (MessageBubbleActions). The
// file actions of the message (`fileActions`) stand in the row; the contents
// of pictures, videos, files and music can be dragged out of the window as
// files.
Item {
    id: row

    // The row's values (the message list's roles).
    property var message
    property string objectId
    property string senderId
    property string kind
    property string text
    property string preview
    property var createdAt
    property string status
    property bool showTimeSeparator
    // The row's place in its run of one sender's messages.
    property bool showAvatar: true
    property bool isFirstInGroup: true
    property bool isLastInGroup: true
    property string timeSeparatorText
    property int readCount
    property bool isOwn

    // What the list says of all its rows.
    property string conversationId
    property bool isGroupChat
    property bool showNickname: true
    property bool multiSelectMode
    property bool selected
    property bool readOnly
    // function(objectId), function(message): the list's operations; null for none.
    property var toggleSelection: null
    property var enterMultiSelect: null
    property var deleteMessage: null
    // function(message): resend a failed own message, quote a message;
    // function(user): mention the sender (a group's avatar, long pressed).
    property var resendMessage: null
    property var quoteMessage: null
    property var mentionSender: null
    // The sender as a UserModel; undefined when the member list lacks them.
    property var senderUser
    // The messages (MessageModel values) the gallery pages through; the store's list of the conversation when empty.
    property var galleryMessages: []

    // The bubble's content for this kind.
    property Component content: null

    readonly property string readState: !isOwn || readOnly || status === "sending" || status === "uploading"
                                        || status === "failed" ? ""
                                        : isGroupChat ? (readCount > 0 ? readCount + " 人已读" : "未读")
                                        : (readCount > 0 ? "已读" : "未读")
    readonly property string statusText: status === "sending" ? "发送中" : status === "uploading" ? "上传中"
                                         : status === "failed" ? "发送失败" : ""

    // What the content's view is handed, read once from the message (see MessageContentDispatch).
    readonly property var inputs: MessageContentDispatch.inputsFor(message, isOwn, showNickname,
                                                                   senderUser ? senderUser.nickname : "")
    // How presses on the content are watched: a text's hold opens its menu;
    // places and voice messages handle theirs; every other content is wrapped.
    readonly property int gestureMode: kind === "text" ? MessageBubbleGestures.Text
                                       : kind === "location" || kind === "audio" ? MessageBubbleGestures.Bare
                                       : MessageBubbleGestures.Wrapped
    // A wrapped content without a long press of its own gets the general menu from the wrapper.
    property bool contentHasLongPress: false
    // The kind the list chose this row's delegate for ("" for any other). The
    // list keeps a row's delegate when its kind changes: a message recalled in
    // place turns into a notice, drawn here.
    property string drawnKind
    readonly property Component shownContent: drawnKind === "" || drawnKind === kind ? content
                                              : kind === "system" ? noticeContent : null
    // A notice, or a recall notice with "重新编辑" for the user's own recalled text.
    readonly property Component noticeContent: Component {
        SystemMessageWidget {
            objectName: "systemContent"
            text: row.inputs.text || ""
            onReEdit: row.inputs.recalledText !== undefined ? () => actions.reEditMessage(row.inputs.recalledText)
                                                            : null
        }
    }
    readonly property alias actions: actions
    // The sender as the row reads it ("我" for the user's own messages).
    readonly property string senderName: messageBubble.senderName

    width: ListView.view ? ListView.view.width : implicitWidth
    implicitHeight: (separator.visible ? separator.height + 16 : 0) + messageBubble.implicitHeight
    // What a screen reader says of the row: sender, content, state.
    readonly property string accessibleName: messageBubble.senderName + "：" + (kind === "text" ? text : preview)
                                             + (statusText.length > 0 ? "，" + statusText : "")
                                             + (readState.length > 0 ? "，" + readState : "")

    Accessible.role: Accessible.ListItem
    Accessible.name: accessibleName
    Accessible.selectable: multiSelectMode
    Accessible.selected: selected

    // A recycled row starts without the presses of the message it showed.
    function resetForReuse() {
        messageBubble.resetPressState();
    }

    // The message's file actions; the content starts afresh once its cached copy is cleared.
    MessageFileActions {
        id: fileActions

        objectName: "messageFileActions"
        onCacheVersionChanged: messageBubble.reloadContent()
    }

    MessageBubbleActions {
        id: actions

        objectName: "bubbleActions"
        message: row.message
        isOwn: row.isOwn
        readOnly: row.readOnly
        conversationId: row.conversationId
        previewMessages: row.galleryMessages
        quoteCallback: row.quoteMessage
        multiSelectCallback: row.enterMultiSelect
        deleteCallback: row.deleteMessage
        fileActions: fileActions
        bubble: messageBubble.bubble
        textView: row.kind === "text" ? messageBubble.contentItem : null
    }

    Label {
        id: separator

        objectName: "timeSeparator"
        visible: row.showTimeSeparator
        x: Math.round((row.width - width) / 2)
        y: 8
        text: row.timeSeparatorText
        color: ThemeExtensions.textTertiary
        font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
    }

    MessageBubble {
        id: messageBubble

        objectName: "messageBubble"
        y: separator.visible ? separator.height + 16 : 0
        width: row.width
        height: implicitHeight
        message: row.message
        objectId: row.objectId
        kind: row.kind
        status: row.status
        readCount: row.readCount
        conversationId: row.conversationId
        showAvatar: row.showAvatar
        isFirstInGroup: row.isFirstInGroup
        isLastInGroup: row.isLastInGroup
        showNickname: row.showNickname
        isGroupChat: row.isGroupChat
        isMultiSelectMode: row.multiSelectMode
        isSelected: row.selected
        readOnly: row.readOnly
        senderInfo: row.senderUser
        onResend: row.resendMessage !== null && !row.readOnly ? () => row.resendMessage(row.message) : null
        onAvatarLongPress: row.readOnly ? null : row.mentionSender
        onToggleSelect: row.toggleSelection !== null ? () => row.toggleSelection(row.objectId) : null
        content: row.shownContent
        gestureMode: row.gestureMode
        contentHasLongPress: row.contentHasLongPress
        actions: actions
        fileActions: fileActions
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// One row of a message list: an optional time separator, then the message
// with its sender (avatar, and the name in groups), its content (given by
// the row's kind, see MessageRowChooser), its status and, for the user's own
// messages outside read-only lists, its read state. In multi-select mode a
// tick in front, and a tap toggles the selection. The bubble's menus and what
// its taps open are `actions`' (MessageBubbleActions); `gestures` watches the
// presses on the content on their way to it. The file actions of the message
// (`fileActions`) stand in the row; the contents of pictures, videos, files
// and music can be dragged out of the window as files.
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
    property string timeSeparatorText
    property int readCount
    property bool isOwn

    // What the list says of all its rows.
    property string conversationId
    property string senderName
    property string senderAvatar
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

    width: ListView.view ? ListView.view.width : implicitWidth
    implicitHeight: column.implicitHeight + 12
    Accessible.role: Accessible.ListItem
    Accessible.name: (isOwn ? "我" : senderName) + "：" + (kind === "text" ? text : preview)
                     + (statusText.length > 0 ? "，" + statusText : "") + (readState.length > 0 ? "，" + readState : "")
    Accessible.selectable: multiSelectMode
    Accessible.selected: selected

    // The message's file actions; the content starts afresh once its cached copy is cleared.
    MessageFileActions {
        id: fileActions

        objectName: "messageFileActions"
        onCacheVersionChanged: {
            bubbleContent.active = false;
            bubbleContent.active = true;
        }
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
        bubble: bubble
        textView: row.kind === "text" ? bubbleContent.item : null
    }

    ColumnLayout {
        id: column

        y: 6
        width: parent.width
        spacing: 4

        Label {
            objectName: "timeSeparator"
            Layout.alignment: Qt.AlignHCenter
            visible: row.showTimeSeparator && row.createdAt !== undefined
            text: row.timeSeparatorText
            color: ThemeExtensions.textTertiary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            spacing: 8
            layoutDirection: row.isOwn ? Qt.RightToLeft : Qt.LeftToRight

            Rectangle {
                objectName: "selectionTick"
                visible: row.multiSelectMode
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                radius: 10
                color: row.selected ? ThemeExtensions.primaryColor : "transparent"
                border.width: row.selected ? 0 : 1.5
                border.color: ThemeExtensions.textTertiary
            }

            AvatarView {
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                Layout.alignment: Qt.AlignTop
                avatar: row.senderAvatar
                name: row.senderName

                // A long press on a member's avatar in a group mentions them.
                MouseArea {
                    objectName: "avatarArea"
                    anchors.fill: parent
                    enabled: row.isGroupChat && !row.isOwn && !row.readOnly && row.mentionSender !== null
                             && row.senderUser !== undefined
                    onPressAndHold: row.mentionSender(row.senderUser)
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Label {
                    objectName: "senderName"
                    Layout.alignment: row.isOwn ? Qt.AlignRight : Qt.AlignLeft
                    visible: row.isGroupChat && row.showNickname && !row.isOwn
                    text: row.senderName
                    textFormat: Text.PlainText
                    color: ThemeExtensions.textTertiary
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
                }

                // The bubble, with the read state on its left for the user's own messages.
                RowLayout {
                    // A nested layout would take the column's whole width.
                    Layout.fillWidth: false
                    Layout.alignment: row.isOwn ? Qt.AlignRight : Qt.AlignLeft
                    Layout.maximumWidth: row.width * 0.7 + (readStateLabel.active ? readStateLabel.width + 6 : 0)
                    spacing: 6

                    Loader {
                        id: readStateLabel

                        Layout.alignment: Qt.AlignBottom
                        active: row.readState.length > 0
                        visible: active

                        sourceComponent: MessageReadStateLabel {
                            objectName: "readStateLabel"
                            conversationId: row.conversationId
                            messageId: row.objectId
                            readCount: row.readCount
                            isGroupChat: row.isGroupChat
                        }
                    }

                    Rectangle {
                        id: bubble

                        // A content that pads itself (the text view) fills the bubble.
                        readonly property bool contentPadsItself: !!bubbleContent.item
                                                                  && bubbleContent.item.padsItself === true
                        readonly property real paddingX: contentPadsItself ? 0 : 10
                        readonly property real paddingY: contentPadsItself ? 0 : 8

                        objectName: "bubble"
                        Layout.alignment: row.isOwn ? Qt.AlignRight : Qt.AlignLeft
                        Layout.maximumWidth: row.width * 0.7
                        implicitWidth: bubbleContent.implicitWidth + 2 * paddingX
                        implicitHeight: bubbleContent.implicitHeight + 2 * paddingY
                        radius: 8
                        color: row.isOwn ? ThemeExtensions.primaryColor : ThemeExtensions.surfaceColor

                        // Watches every press on the content without taking it.
                        MessageBubbleGestures {
                            id: gestures

                            objectName: "bubbleGestures"
                            anchors.fill: parent
                            enabled: !row.multiSelectMode
                            mode: row.gestureMode
                            longPressEnabled: !row.contentHasLongPress
                            onPointerPressed: scenePosition => actions.notePointer(scenePosition)
                            onSecondaryClicked: scenePosition => actions.secondaryClick(scenePosition)
                            onTextMenuRequested: scenePosition => actions.showTextMessageMenu(scenePosition)
                            onLongPressed: scenePosition => actions.showMessageMenu(scenePosition)
                            onDoubleClicked: actions.openFullscreenViewer()
                            // Dragging a file's content out of the window hands over the file itself.
                            dragEnabled: ["image", "video", "file", "music"].indexOf(row.kind) >= 0
                            onDragStarted: fileActions.beginDragOut(row.message, row.isOwn)
                            onDragEnded: fileActions.cancelDragOut()

                            Loader {
                                id: bubbleContent

                                x: bubble.paddingX
                                y: bubble.paddingY
                                width: Math.min(implicitWidth, row.width * 0.7 - 2 * bubble.paddingX)
                                sourceComponent: row.shownContent
                            }
                        }
                    }
                }

                // The message a reply quotes, under its bubble; a card saying it is gone when it is not at hand.
                Loader {
                    objectName: "quoteBelow"
                    Layout.alignment: row.isOwn ? Qt.AlignRight : Qt.AlignLeft
                    Layout.topMargin: -1
                    active: actions.repliesToMessage && row.kind !== "system" && row.kind !== "call"
                    visible: active
                    sourceComponent: actions.quotedMessage !== undefined ? quoteCell : missingQuote
                }

                // Own failed messages only: most rows make none.
                Loader {
                    Layout.alignment: Qt.AlignRight
                    active: row.isOwn && row.status === "failed" && !row.readOnly && row.resendMessage !== null
                    visible: active

                    sourceComponent: IconButton {
                        objectName: "resendButton"
                        padding: 0
                        icon.name: "refresh"
                        icon.color: "#e53935"
                        icon.width: 18
                        icon.height: 18
                        focusPolicy: Qt.TabFocus
                        tooltip: "重新发送"
                        Accessible.role: Accessible.Button
                        Accessible.name: "重新发送"
                        onClicked: row.resendMessage(row.message)
                    }
                }

                Label {
                    objectName: "messageState"
                    Layout.alignment: Qt.AlignRight
                    visible: text.length > 0
                    text: row.statusText
                    color: row.status === "failed" ? "#e53935" : ThemeExtensions.textTertiary
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
                }
            }

            Item {
                Layout.fillWidth: true
            }
        }
    }

    Component {
        id: quoteCell

        MessageQuoteCell {
            id: quoted

            readonly property string quotedKind: content.kind

            objectName: "quoteCell"
            message: actions.quotedMessage
            isOwn: row.isOwn
            onTap: () => actions.onQuoteCellTap(actions.quotedMessage)
            onLongPressAt: quotedKind === "audio" ? point => actions.showAudioMessageMenu(point, actions.quotedMessage)
                                                  : point => actions.showQuotedMessageMenu(actions.quotedMessage, point)

            // Pictures, videos, files and music: their file menu at a secondary click.
            TapHandler {
                enabled: ["image", "video", "file", "music"].indexOf(quoted.quotedKind) >= 0 && !row.multiSelectMode
                acceptedButtons: Qt.RightButton
                onTapped: eventPoint => actions.showQuotedMessageMenu(actions.quotedMessage, eventPoint.scenePosition)
            }
        }
    }

    Component {
        id: missingQuote

        Rectangle {
            objectName: "missingQuote"
            implicitWidth: Math.min(missingText.implicitWidth + 16 + 3, 250)
            implicitHeight: missingText.implicitHeight + 12
            radius: 6
            color: row.isOwn ? Qt.alpha(ThemeExtensions.primaryColor, 0.5) : ThemeExtensions.surfaceColor

            Rectangle {
                width: 3
                height: parent.height
                color: row.isOwn ? Qt.rgba(1, 1, 1, 0.7) : ThemeExtensions.primaryColor
            }

            Label {
                id: missingText

                x: 3 + 8
                y: 6
                width: parent.width - 3 - 16
                text: "引用消息已删除或不可用"
                elide: Text.ElideRight
                maximumLineCount: 1
                color: row.isOwn ? Qt.rgba(1, 1, 1, 0.7) : ThemeExtensions.textTertiary
                font.pixelSize: 12
            }
        }
    }

    // While selecting, a tap anywhere on the row toggles it; the bubble's own taps wait.
    MouseArea {
        objectName: "selectionArea"
        anchors.fill: parent
        enabled: row.multiSelectMode
        onClicked: if (row.toggleSelection) row.toggleSelection(row.objectId)
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// One row of a message list: an optional time separator, then the message
// with its sender (avatar, and the name in groups), its content (given by
// the row's kind, see MessageRowChooser), its status and, for the user's own
// messages outside read-only lists, its read state. In multi-select mode a
// tick in front, and a tap toggles the selection. The message menu (right
// click or long press) forwards, previews or reports the message; a
// read-only row offers "转发", "复制消息" and "预览". The file actions of the
// message (`fileActions`) stand in the row; the contents of pictures,
// videos, files and music can be dragged out of the window as files.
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
    // The messages (MessageModel values) the menu's "预览" pages through; only this message when empty.
    property var galleryMessages: []

    // The bubble's content for this kind.
    property Component content: null

    readonly property string readState: !isOwn || readOnly || status === "sending" || status === "uploading"
                                        || status === "failed" ? ""
                                        : isGroupChat ? (readCount > 0 ? readCount + "人已读" : "未读")
                                        : (readCount > 0 ? "已读" : "未读")
    readonly property string statusText: status === "sending" ? "发送中" : status === "uploading" ? "上传中"
                                         : status === "failed" ? "发送失败" : ""

    // Which entries the message menu holds.
    readonly property bool canCopy: readOnly && kind === "text"
    readonly property bool canPreview: true
    readonly property bool canQuote: !readOnly && quoteMessage !== null
    readonly property bool canMultiSelect: !readOnly && enterMultiSelect !== null
    readonly property bool canDelete: !readOnly && deleteMessage !== null
    readonly property bool canReport: !readOnly

    // The menu at (x, y) in the row. A content with a menu of its own (a
    // text's selection menu) shows it, with the row's entries after its own.
    function openMenu(x, y) {
        const shown = bubbleContent.item;
        if (shown && typeof shown.showMessageMenuAt === "function")
            shown.showMessageMenuAt(mapToItem(null, x, y));
        else
            menu.popup(row, x, y);
    }

    // The row's entries as MessageMenuAction values, for a message menu card.
    function menuActions() {
        const entries = [MessageMenus.action("forward", "转发", () => row.forward())];
        if (canCopy)
            entries.push(MessageMenus.action("M9 9 H20 V20 H9 Z M5 15 H4 V4 H15 V5", "复制消息",
                                             () => MessageRowActions.copyText(row, row.text)));
        if (canPreview)
            entries.push(MessageMenus.action("eye", "预览",
                                             () => row.openViewer()));
        if (canQuote)
            entries.push(MessageMenus.action("M6 7 H10 V12 H6 Z M14 7 H18 V12 H14 Z M10 12 L8 17 M18 12 L16 17", "引用",
                                             () => row.quoteMessage(row.message)));
        if (canMultiSelect)
            entries.push(MessageMenus.action("doneAll", "多选", () => row.enterMultiSelect(row.message)));
        if (canDelete)
            entries.push(MessageMenus.action("delete", "删除", () => row.deleteMessage(row.message), true));
        if (canReport)
            entries.push(MessageMenus.action("errorOutline", "举报", () => row.report(), true));
        return entries;
    }

    // The message on a page of its own, as formatted text.
    function openViewer() {
        FullscreenMessageViewerText.open(row, row.message);
    }

    function forward() {
        CustomNavigator.of().pushNamed(AppRoutes.forwardSelection, { "message": row.message });
    }

    function report() {
        CustomNavigator.of().pushNamed(AppRoutes.report, {
            "targetType": "message",
            "targetId": row.objectId,
            "conversationId": row.conversationId,
            "targetName": row.senderName,
            "messageContent": row.message ? row.message.content : undefined
        });
    }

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

    // Under the content, so that the bubble's own taps come first.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton | Qt.LeftButton
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton)
                row.openMenu(mouse.x, mouse.y);
        }
        onPressAndHold: mouse => row.openMenu(mouse.x, mouse.y)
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
            text: row.createdAt ? Qt.formatDateTime(row.createdAt, "yyyy-MM-dd HH:mm") : ""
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

                    Loader {
                        id: bubbleContent

                        x: bubble.paddingX
                        y: bubble.paddingY
                        width: Math.min(implicitWidth, row.width * 0.7 - 2 * bubble.paddingX)
                        sourceComponent: row.content
                    }

                    // Dragging a file's content out of the window hands over the file itself. Over the
                    // content, so that it sees the press first; the content keeps its taps and presses.
                    Item {
                        anchors.fill: parent
                        enabled: !row.multiSelectMode && ["image", "video", "file", "music"].indexOf(row.kind) >= 0

                        DragHandler {
                            objectName: "dragOutHandler"
                            target: null
                            onActiveChanged: {
                                if (active)
                                    fileActions.beginDragOut(row.message, row.isOwn);
                                else
                                    fileActions.cancelDragOut();
                            }
                        }
                    }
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
                    text: row.statusText.length > 0 ? row.statusText : row.readState
                    color: row.status === "failed" ? "#e53935" : ThemeExtensions.textTertiary
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
                }
            }

            Item {
                Layout.fillWidth: true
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

    Menu {
        id: menu

        objectName: "messageMenu"

        MenuItem {
            objectName: "menuForward"
            text: "转发"
            onTriggered: row.forward()
        }
        MenuItem {
            objectName: "menuCopy"
            text: "复制消息"
            visible: row.canCopy
            height: visible ? implicitHeight : 0
            onTriggered: MessageRowActions.copyText(row, row.text)
        }
        MenuItem {
            objectName: "menuPreview"
            text: "预览"
            visible: row.canPreview
            height: visible ? implicitHeight : 0
            onTriggered: row.openViewer()
        }
        MenuItem {
            objectName: "menuQuote"
            text: "引用"
            visible: row.canQuote
            height: visible ? implicitHeight : 0
            onTriggered: row.quoteMessage(row.message)
        }
        MenuItem {
            objectName: "menuMultiSelect"
            text: "多选"
            visible: row.canMultiSelect
            height: visible ? implicitHeight : 0
            onTriggered: row.enterMultiSelect(row.message)
        }
        MenuItem {
            objectName: "menuDelete"
            text: "删除"
            visible: row.canDelete
            height: visible ? implicitHeight : 0
            onTriggered: row.deleteMessage(row.message)
        }
        MenuItem {
            objectName: "menuReport"
            text: "举报"
            visible: row.canReport
            height: visible ? implicitHeight : 0
            onTriggered: row.report()
        }
    }
}

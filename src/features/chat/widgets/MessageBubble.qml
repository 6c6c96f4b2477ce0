import QtQuick
import QtQuick.Controls.Basic
import Brevant

// One message drawn as a row: the sender's avatar (36 px, once per run of one
// sender) and name in groups, the bubble holding the content with the
// transfer overlays over it, a dot when the message mentions the user, the
// read state left of the user's own bubble, the quoted message under a reply,
// a resend button left of a failed own message, and the selection mark while
// selecting. Call records and notices stand alone, centred. Laid out with
// plain positions (no layouts): rows are recycled while the list scrolls.
Item {
    id: bubbleRow

    // The row's values.
    property var message
    property string objectId
    property string kind
    property string status
    property int readCount
    property string conversationId
    property bool showAvatar: true
    property bool isFirstInGroup: true
    property bool isLastInGroup: true
    property bool showNickname
    property bool isGroupChat
    property bool isMultiSelectMode
    property bool isSelected
    property bool readOnly
    // The member record of the sender (a UserModel), or undefined.
    property var senderInfo
    // function(), function(user), function(objectId): the row's callbacks; null for none.
    property var onResend: null
    property var onAvatarLongPress: null
    property var onToggleSelect: null
    // The content's view, the press watching of the kind (MessageBubbleGestures.Mode)
    // and whether the content has a long press of its own.
    property Component content: null
    property int gestureMode: MessageBubbleGestures.Wrapped
    property bool contentHasLongPress: false
    // The row's menus and file actions.
    property MessageBubbleActions actions: null
    property MessageFileActions fileActions: null

    readonly property alias senderState: bubbleState
    readonly property alias bubble: bubble
    readonly property alias contentItem: bubbleContent.item
    readonly property bool isOwn: bubbleState.isOwn
    readonly property bool isNotice: kind === "call" || kind === "system"
    readonly property bool hasQuoteBelow: actions !== null && actions.repliesToMessage && !isNotice
    readonly property var avatarUser: isOwn ? bubbleState.currentUser : bubbleState.sender
    readonly property bool showsNameLabel: showAvatar && showNickname && !isOwn && bubbleState.hasSender
    readonly property string senderName: isOwn ? "我" : bubbleState.hasSender ? bubbleState.sender.nickname
                                                                                : (message ? message.nickname || "" : "")

    // Geometry of the row.
    readonly property real paddingLeft: isOwn ? 56 : 12
    readonly property real paddingRight: isOwn ? 12 : 56
    readonly property real paddingTop: isFirstInGroup ? 14 : 2
    readonly property real paddingBottom: 2
    readonly property real selectionWidth: isMultiSelectMode && !isNotice ? 6 + 22 + 6 : 0
    // The avatar's place: a 36-pixel gap inside a run, nothing while the sender is unknown.
    readonly property real avatarSlot: !showAvatar ? 36 : avatarUser !== undefined ? 36 : 0
    readonly property real resendWidth: isOwn && status === "failed" ? 18 + 8 : 0
    readonly property real readStateWidth: readStateLabel.active ? readStateLabel.width + 6 : 0
    readonly property real columnWidth: Math.max(0, width - selectionWidth - paddingLeft - paddingRight - avatarSlot
                                                 - 8 - resendWidth)
    readonly property real bubbleMaxWidth: Math.max(0, columnWidth - readStateWidth)

    // Corners: 8, except on the sender's side, square inside a run; a quote
    // below squares the bubble's bottom and carries the run's bottom corner.
    // Plain flags, not an object: a recycled row re-reads them without
    // making garbage for the collector.
    readonly property bool senderTopRounded: isFirstInGroup
    readonly property bool senderBottomRounded: isLastInGroup
    readonly property bool topLeftRounded: isOwn || senderTopRounded
    readonly property bool topRightRounded: !isOwn || senderTopRounded
    readonly property bool quoteBottomLeftRounded: isOwn || senderBottomRounded
    readonly property bool quoteBottomRightRounded: !isOwn || senderBottomRounded
    readonly property bool bottomLeftRounded: !hasQuoteBelow && quoteBottomLeftRounded
    readonly property bool bottomRightRounded: !hasQuoteBelow && quoteBottomRightRounded
    // A file's content can be dragged out of the window as the file.
    readonly property bool carriesFile: kind === "image" || kind === "video" || kind === "file" || kind === "music"

    // Resets what one message's presses left behind; a recycled row starts clean.
    function resetPressState() {
        gestures.reset();
        if (actions)
            actions.forgetPointer();
    }

    // Builds the content afresh (its cached file was cleared).
    function reloadContent() {
        bubbleContent.active = false;
        bubbleContent.active = true;
    }

    implicitHeight: isNotice ? bubbleContent.height + 16 : paddingTop + Math.max(column.height, avatarSlot)
                               + paddingBottom

    MessageBubbleState {
        id: bubbleState

        message: bubbleRow.message
        senderInfo: bubbleRow.senderInfo
    }

    // The selection mark: before others' messages, after the user's own.
    Item {
        objectName: "selectionTick"
        visible: bubbleRow.selectionWidth > 0
        x: bubbleRow.isOwn ? bubbleRow.width - width : 0
        y: bubbleRow.paddingTop
        width: bubbleRow.selectionWidth
        height: 22 + 24

        // Built only while selecting: rows scrolled outside that mode draw no mark.
        Loader {
            x: 6
            y: 12
            width: 22
            height: 22
            active: parent.visible

            sourceComponent: Rectangle {
                radius: 11
                color: bubbleRow.isSelected ? ThemeExtensions.primaryColor : "transparent"
                border.width: bubbleRow.isSelected ? 0 : 1.5
                border.color: ThemeExtensions.textTertiary

                AppIcon {
                    anchors.centerIn: parent
                    visible: bubbleRow.isSelected
                    icon: "checkCircle"
                    size: 22
                    color: "white"
                }
            }
        }
    }

    // The sender's avatar: a tap opens their contact page, a long press in a group mentions them.
    // Kept while the row is recycled and hidden inside a run: building an avatar is dear.
    Loader {
        objectName: "avatarSlot"
        active: !bubbleRow.isNotice
        visible: bubbleRow.showAvatar && bubbleRow.avatarUser !== undefined
        x: bubbleRow.isOwn ? bubbleRow.width - bubbleRow.selectionWidth - bubbleRow.paddingRight - 36
                           : bubbleRow.selectionWidth + bubbleRow.paddingLeft
        y: bubbleRow.paddingTop
        width: 36
        height: 36

        sourceComponent: AvatarView {
            objectName: "senderAvatar"
            avatar: bubbleRow.avatarUser ? bubbleRow.avatarUser.avatar || "" : ""
            name: bubbleRow.avatarUser ? bubbleRow.avatarUser.nickname || "" : ""
            Accessible.role: Accessible.Button
            Accessible.name: "头像 " + name
            Accessible.onPressAction: bubbleState.openAvatarContact(bubbleRow.avatarUser)

            MouseArea {
                objectName: "avatarArea"
                anchors.fill: parent
                enabled: !bubbleRow.isMultiSelectMode && parent.visible
                onClicked: bubbleState.openAvatarContact(bubbleRow.avatarUser)
                onPressAndHold: {
                    if (!bubbleRow.isOwn && bubbleRow.isGroupChat && typeof bubbleRow.onAvatarLongPress === "function")
                        bubbleRow.onAvatarLongPress(bubbleRow.avatarUser);
                }
            }
        }
    }

    // A failed own message: the resend button left of the bubble.
    Loader {
        active: !bubbleRow.isNotice && bubbleRow.resendWidth > 0
        x: column.x - 8 - 18
        y: bubbleRow.paddingTop + column.bubbleY
        width: 18
        height: 18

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
            Accessible.onPressAction: clicked()
            onClicked: if (typeof bubbleRow.onResend === "function") bubbleRow.onResend()
        }
    }

    // The name, the bubble (with the read state on the left of an own one) and the quote below.
    Item {
        id: column

        readonly property real nameHeight: bubbleRow.showsNameLabel ? nameLabel.height + 4 : 0
        readonly property real bubbleY: nameHeight
        readonly property real rowWidth: bubbleRow.readStateWidth + bubble.width
        readonly property real contentWidth: Math.max(rowWidth, quoteBelow.active ? quoteBelow.width : 0)

        visible: !bubbleRow.isNotice
        x: bubbleRow.isOwn ? bubbleRow.width - bubbleRow.selectionWidth - bubbleRow.paddingRight
                             - bubbleRow.avatarSlot - 8 - width
                           : bubbleRow.selectionWidth + bubbleRow.paddingLeft + bubbleRow.avatarSlot + 8
        y: bubbleRow.paddingTop
        width: Math.min(contentWidth, bubbleRow.columnWidth)
        height: nameHeight + bubble.height + (quoteBelow.active ? 1 + quoteBelow.height : 0)

        Label {
            id: nameLabel

            objectName: "senderName"
            visible: bubbleRow.showsNameLabel
            width: Math.min(implicitWidth, bubbleRow.columnWidth)
            text: bubbleRow.showsNameLabel ? bubbleState.sender.nickname : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: ThemeExtensions.textTertiary
            font.pixelSize: 12
        }

        Loader {
            id: readStateLabel

            objectName: "readStateSlot"
            active: bubbleRow.isOwn && !bubbleRow.readOnly && !bubbleRow.isNotice && bubbleRow.status !== "sending"
                    && bubbleRow.status !== "uploading" && bubbleRow.status !== "failed"
            x: column.width - bubble.width - 6 - width
            y: column.bubbleY + bubble.height - height

            sourceComponent: MessageReadStateLabel {
                objectName: "readStateLabel"
                conversationId: bubbleRow.conversationId
                messageId: bubbleRow.objectId
                readCount: bubbleRow.readCount
                isGroupChat: bubbleRow.isGroupChat
            }
        }

        Item {
            id: bubble

            // A content that pads itself (the text view) fills the bubble.
            readonly property bool contentPadsItself: !!bubbleContent.item && bubbleContent.item.padsItself === true
            readonly property real paddingX: contentPadsItself ? 0 : 10
            readonly property real paddingY: contentPadsItself ? 0 : 8

            objectName: "bubble"
            x: bubbleRow.isOwn ? column.width - width : 0
            y: column.bubbleY
            width: Math.min(bubbleContent.implicitWidth + 2 * paddingX, bubbleRow.bubbleMaxWidth)
            height: Math.max(36, bubbleContent.height + 2 * paddingY)
            visible: !bubbleRow.isNotice

            // A soft shadow under the bubble; one rectangle, as it only shows
            // below the bubble: its last 8 to 10 pixels and 2 below them,
            // its top corners out of sight under the opaque bubble (a
            // full-size one was drawn and blended under every bubble).
            Rectangle {
                // Whole pixels left out at the top, so that its edges fall where a full-size one's did.
                readonly property real hiddenRows: Math.max(0, Math.floor(parent.height) - 18)

                y: 2 + hiddenRows
                width: parent.width
                height: parent.height - hiddenRows
                radius: 8
                color: Qt.rgba(0, 0, 0, 0.06)
            }

            MessageBubbleShape {
                objectName: "bubbleShape"
                anchors.fill: parent
                color: bubbleRow.isOwn ? ThemeExtensions.primaryColor : ThemeExtensions.surfaceColor
                borderColor: ThemeExtensions.dividerColor
                borderWidth: bubbleRow.isOwn ? 0 : 0.5
                topLeft: bubbleRow.topLeftRounded
                topRight: bubbleRow.topRightRounded
                bottomLeft: bubbleRow.bottomLeftRounded
                bottomRight: bubbleRow.bottomRightRounded
            }

            // Watches every press on the content without taking it.
            MessageBubbleGestures {
                id: gestures

                objectName: "bubbleGestures"
                anchors.fill: parent
                enabled: !bubbleRow.isMultiSelectMode && !bubbleRow.isNotice
                mode: bubbleRow.gestureMode
                longPressEnabled: !bubbleRow.contentHasLongPress
                onPointerPressed: scenePosition => bubbleRow.actions.notePointer(scenePosition)
                onSecondaryClicked: scenePosition => bubbleRow.actions.secondaryClick(scenePosition)
                onTextMenuRequested: scenePosition => bubbleRow.actions.showTextMessageMenu(scenePosition)
                onLongPressed: scenePosition => bubbleRow.actions.showMessageMenu(scenePosition)
                onDoubleClicked: bubbleRow.actions.openFullscreenViewer()
                // Dragging a file's content out of the window hands over the file itself.
                dragEnabled: bubbleRow.carriesFile
                onDragStarted: bubbleRow.fileActions.beginDragOut(bubbleRow.message, bubbleRow.isOwn)
                onDragEnded: bubbleRow.fileActions.cancelDragOut()
            }

            // The transfer overlays follow the message's progress alone.
            Loader {
                objectName: "uploadBadgeSlot"
                active: bubbleState.transferProgress !== null
                        && bubbleState.transferProgress.uploadPercent !== undefined
                anchors.centerIn: parent
                z: 2

                sourceComponent: Rectangle {
                    readonly property int percent: bubbleState.transferProgress.uploadPercent

                    objectName: "uploadBadge"
                    width: 48
                    height: 48
                    radius: 24
                    color: Qt.rgba(0, 0, 0, 0.5)

                    MessageTransferRing {
                        anchors.centerIn: parent
                        width: 46
                        height: 46
                        value: parent.percent / 100
                    }
                    Label {
                        anchors.centerIn: parent
                        text: parent.percent + "%"
                        color: "white"
                        font.pixelSize: 12
                        font.bold: true
                    }
                }
            }

            Loader {
                objectName: "downloadOverlaySlot"
                active: bubbleState.transferProgress !== null
                        && bubbleState.transferProgress.downloadPercent !== undefined
                anchors.fill: parent
                z: 1

                sourceComponent: Rectangle {
                    readonly property int percent: bubbleState.transferProgress.downloadPercent

                    objectName: "downloadOverlay"
                    color: Qt.rgba(0, 0, 0, 30 / 255)

                    MessageTransferRing {
                        id: downloadRing

                        x: (parent.width - width) / 2
                        y: (parent.height - height - 4 - downloadText.height) / 2
                        width: 48
                        height: 48
                        value: parent.percent / 100
                    }
                    Label {
                        id: downloadText

                        anchors.horizontalCenter: parent.horizontalCenter
                        y: downloadRing.y + downloadRing.height + 4
                        text: "下载中 " + parent.percent + "%"
                        color: "white"
                        font.pixelSize: 12
                        font.bold: true
                    }
                }
            }

            // A message mentioning the user, from somebody else: a dot on the bubble's corner.
            Rectangle {
                objectName: "mentionDot"
                visible: !bubbleRow.isOwn && bubbleState.isMentionedMe
                x: 3
                y: 3
                z: 3
                width: 6
                height: 6
                radius: 3
                color: ThemeExtensions.primaryColor
            }
        }

        // The message a reply quotes, under its bubble; a card saying it is gone when it is not at hand.
        Loader {
            id: quoteBelow

            objectName: "quoteBelow"
            active: bubbleRow.hasQuoteBelow
            x: bubbleRow.isOwn ? column.width - width : 0
            y: column.bubbleY + bubble.height + 1
            sourceComponent: bubbleRow.actions && bubbleRow.actions.quotedMessage !== undefined ? quoteCell
                                                                                                 : missingQuote
        }
    }

    // The content: in the bubble, or alone and centred for call records and notices.
    Loader {
        id: bubbleContent

        parent: bubbleRow.isNotice ? bubbleRow : gestures
        x: bubbleRow.isNotice ? Math.round((bubbleRow.width - width) / 2) : bubble.paddingX
        y: bubbleRow.isNotice ? 8 : bubble.paddingY
        // The widest the row lets it be; unconstrained until the row has a width.
        readonly property real maxWidth: bubbleRow.isNotice ? bubbleRow.width - 24
                                                            : bubbleRow.bubbleMaxWidth - 2 * bubble.paddingX
        property bool fitting: false

        // Set, not bound: a wrapping text's natural width changes with the
        // width it is given, and the change it makes while being fitted is its own.
        function fit() {
            if (fitting)
                return;
            fitting = true;
            width = maxWidth > 0 ? Math.min(implicitWidth, maxWidth) : implicitWidth;
            fitting = false;
        }

        onImplicitWidthChanged: fit()
        onMaxWidthChanged: fit()
        onLoaded: fit()
        sourceComponent: bubbleRow.content
    }

    // A call record or notice keeps its long press, the general menu, in every mode.
    Item {
        objectName: "noticePressArea"
        visible: bubbleRow.isNotice
        x: bubbleContent.x
        y: bubbleContent.y
        width: bubbleContent.width
        height: bubbleContent.height

        TapHandler {
            enabled: bubbleRow.isNotice && bubbleRow.actions !== null
            onLongPressed: bubbleRow.actions.showMessageMenu(point.scenePosition)
            onDoubleTapped: if (!bubbleRow.isMultiSelectMode) bubbleRow.actions.openFullscreenViewer()
        }
    }

    Component {
        id: quoteCell

        MessageQuoteCell {
            id: quoted

            readonly property string quotedKind: content.kind
            readonly property bool quotesFile: quotedKind === "image" || quotedKind === "video" || quotedKind === "file"
                                               || quotedKind === "music"

            objectName: "quoteCell"
            message: bubbleRow.actions.quotedMessage
            isOwn: bubbleRow.isOwn
            cornerRadii: ({
                    "topLeft": 0,
                    "topRight": 0,
                    "bottomLeft": bubbleRow.quoteBottomLeftRounded ? 8 : 0,
                    "bottomRight": bubbleRow.quoteBottomRightRounded ? 8 : 0
                })
            onTap: () => bubbleRow.actions.onQuoteCellTap(bubbleRow.actions.quotedMessage)
            onLongPressAt: quotedKind === "audio"
                           ? point => bubbleRow.actions.showAudioMessageMenu(point, bubbleRow.actions.quotedMessage)
                           : point => bubbleRow.actions.showQuotedMessageMenu(bubbleRow.actions.quotedMessage, point)

            // Pictures, videos, files and music: the quoted message's menu at a
            // long press or a secondary click.
            TapHandler {
                enabled: quoted.quotesFile && !bubbleRow.isMultiSelectMode
                acceptedButtons: Qt.RightButton
                onTapped: eventPoint => bubbleRow.actions.showQuotedMessageMenu(bubbleRow.actions.quotedMessage,
                                                                                eventPoint.scenePosition)
            }
            TapHandler {
                enabled: quoted.quotesFile && !bubbleRow.isMultiSelectMode
                onLongPressed: bubbleRow.actions.showQuotedMessageMenu(bubbleRow.actions.quotedMessage,
                                                                       point.scenePosition)
            }
        }
    }

    Component {
        id: missingQuote

        Item {
            objectName: "missingQuote"
            width: Math.min(missingText.implicitWidth + 16 + 3, bubbleRow.columnWidth)
            height: missingText.implicitHeight + 12

            MessageBubbleShape {
                objectName: "missingQuoteShape"
                anchors.fill: parent
                color: bubbleRow.isOwn ? Qt.alpha(ThemeExtensions.primaryColor, 0.5) : ThemeExtensions.surfaceColor
                topLeft: false
                topRight: false
                bottomLeft: bubbleRow.quoteBottomLeftRounded
                bottomRight: bubbleRow.quoteBottomRightRounded
            }
            Rectangle {
                width: 3
                height: parent.height
                color: bubbleRow.isOwn ? Qt.rgba(1, 1, 1, 0.7) : ThemeExtensions.primaryColor
            }
            Label {
                id: missingText

                x: 3 + 8
                y: 6
                width: parent.width - 3 - 16
                text: "引用消息已删除或不可用"
                elide: Text.ElideRight
                maximumLineCount: 1
                color: bubbleRow.isOwn ? Qt.rgba(1, 1, 1, 0.7) : ThemeExtensions.textTertiary
                font.pixelSize: 12
            }
        }
    }

    // While selecting, a tap anywhere on a message toggles it; notices and
    // call records are not selectable and keep their own presses.
    MouseArea {
        objectName: "selectionArea"
        anchors.fill: parent
        enabled: bubbleRow.isMultiSelectMode && !bubbleRow.isNotice
        z: 10
        onClicked: if (typeof bubbleRow.onToggleSelect === "function") bubbleRow.onToggleSelect()
    }
}

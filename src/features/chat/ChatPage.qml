import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// The conversation screen ("/chat"): the title with the member count and the
// detail action, the banner of a group call going on, the messages with the
// new-messages button and the recording mask over them, and at the bottom the
// quoted message and the input bar, or the multi-select bar. Its state lives
// in ChatPageState; the controller sends, mentions, records and selects.
Rectangle {
    id: page

    // The route's arguments (see RouteArguments::chat).
    property var conversation
    property var droppedFiles: []

    readonly property alias state: state
    readonly property alias controller: controller

    color: state.backgroundColor
    Accessible.role: Accessible.Pane
    Accessible.name: state.title

    ChatPageController {
        id: controller

        textField: input.field
    }

    ChatPageState {
        id: state

        objectName: "chatPageState"
        controller: controller
        textField: input.field
        onDroppedFilesArrived: paths => {
            outside.setPendingDroppedFiles(paths);
            outside.startPendingDroppedFiles();
        }
    }

    ChatPageExternalContent {
        id: outside

        objectName: "chatPageExternalContent"
        controller: controller
        textField: input.field
        conversationName: state.conversationName
        inputMode: state.inputMode
        onInputModeRequested: mode => state.setInputMode(mode)
    }

    // The route's arguments reach the state once both are set.
    Component.onCompleted: state.routeArguments = {
        "conversation": page.conversation,
        "droppedFiles": page.droppedFiles
    }
    StackView.onActivated: state.reopen()

    // Files dragged from the desktop onto the screen.
    DropArea {
        anchors.fill: parent
        objectName: "fileDropArea"
        onEntered: drag => {
            drag.accepted = drag.hasUrls;
            if (drag.accepted)
                drag.action = Qt.CopyAction;
            if (page.Window.window)
                page.Window.window.requestActivate();
        }
        onDropped: drop => {
            if (page.Window.window)
                page.Window.window.requestActivate();
            outside.handleDroppedUrls(drop.urls);
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            objectName: "chatAppBar"
            Layout.fillWidth: true
            title: state.title
            actions: state.showsMoreAction ? [moreAction] : []

            AppBarAction {
                id: moreAction

                icon: "moreVert"
                tooltip: "更多"
                pressedCallback: () => state.showDetailPage()
            }
        }

        // A group call going on in this conversation.
        Rectangle {
            objectName: "callBanner"
            Layout.fillWidth: true
            visible: state.showsCallBanner
            implicitHeight: 44
            color: Qt.rgba(ThemeExtensions.primaryColor.r, ThemeExtensions.primaryColor.g,
                           ThemeExtensions.primaryColor.b, 0.1)
            Accessible.role: Accessible.AlertMessage
            Accessible.name: state.callBannerText

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 8

                AppIcon {
                    icon: "videocam"
                    size: 20
                    color: ThemeExtensions.primaryColor
                    Accessible.ignored: true
                }
                Label {
                    objectName: "callBannerText"
                    Layout.fillWidth: true
                    text: state.callBannerText
                    color: ThemeExtensions.textPrimary
                }
                Button {
                    id: joinButton

                    objectName: "joinCallButton"
                    text: state.isJoiningCall ? "加入中…" : "加入"
                    enabled: !state.isJoiningCall
                    implicitHeight: 30
                    leftPadding: 14
                    rightPadding: 14
                    Accessible.name: text
                    onClicked: state.joinActiveCall()

                    background: Rectangle {
                        radius: height / 2
                        color: ThemeExtensions.primaryColor
                        opacity: joinButton.enabled ? 1 : 0.5
                    }
                    contentItem: Label {
                        text: joinButton.text
                        color: "white"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
        }

        Item {
            objectName: "listArea"
            Layout.fillWidth: true
            Layout.fillHeight: true

            ChatPageMessageList {
                id: messages

                objectName: "chatMessageList"
                anchors.fill: parent
                conversation: state.conversation !== undefined ? state.conversation : null
                controller: controller
                showNoticeDialog: notice => state.showNoticeDialog(notice)
                showPinnedMessage: message => state.showPinnedMessageDialog(message)
                resendMessage: message => state.resend(message)
                quoteMessage: message => state.quote(message)
                pasteText: text => outside.pasteTextToInput(text)
                mentionUser: user => outside.handleAtUserFromAvatar(user)
            }

            Connections {
                target: messages.list

                function onContentYChanged() {
                    state.handleScroll();
                }
            }

            ChatPageScrollButton {
                objectName: "scrollButton"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 12
                controller: controller
            }

            Loader {
                anchors.fill: parent
                active: controller.isRecording
                sourceComponent: ChatPageRecordingMask {
                    objectName: "recordingMask"
                    controller: controller
                }
            }
        }

        MultiSelectActionBar {
            objectName: "multiSelectBar"
            Layout.fillWidth: true
            visible: controller.isMultiSelectMode
            controller: controller
        }

        // The quoted message and the input bar: taps anywhere in here keep the field's focus.
        ColumnLayout {
            id: bottomArea

            objectName: "bottomArea"
            Layout.fillWidth: true
            visible: !controller.isMultiSelectMode
            spacing: 0

            MessageQuoteCell {
                objectName: "quoteCell"
                Layout.alignment: Qt.AlignLeft
                Layout.leftMargin: 8
                Layout.topMargin: 4
                Layout.rightMargin: 8
                visible: controller.quoteTarget !== undefined && controller.quoteTarget !== null
                message: visible ? controller.quoteTarget : null
                onTap: () => input.field.forceActiveFocus()
                onClose: () => controller.clearQuoteTarget()
            }

            ChatPageInput {
                id: input

                objectName: "chatInput"
                Layout.fillWidth: true
                conversation: state.conversation !== undefined ? state.conversation : null
                controller: controller
                tapRegion: bottomArea
                inputMode: state.inputMode
                inputModeRequested: mode => state.setInputMode(mode)
                sendRequested: () => state.send()
                moreRequested: () => state.openMoreMenu()
                emojiRequested: () => outside.toggleEmojiPicker()
                screenshotRequested: () => outside.startScreenshot()
            }
        }
    }
}

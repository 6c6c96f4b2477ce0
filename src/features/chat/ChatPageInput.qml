import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// The chat screen's input bar: the text field (the record button in voice
// mode), the chips of the pending mentions and the toolbar. A conversation
// that can no longer be written to shows a one-line banner instead. The bar
// holds no conversation state: the screen owns the field's text through the
// controller (give it `field`), the focus and the mode, and passes callbacks;
// the controller sends, mentions and records.
Item {
    id: bar

    // The open conversation (a ConversationModel value), or null.
    property var conversation: null
    property ChatPageController controller: null
    // "keyboard", "emoji" or "voice", as the screen holds it.
    property string inputMode: "keyboard"
    // Where a tap keeps the field's focus besides the bar itself: the screen's
    // whole bottom area (the quoted message above the bar); null: the bar.
    property Item tapRegion: null
    // The screen's callbacks; each a function or null. (Named apart from the
    // on…Changed handlers QML makes for every property.)
    // onInputModeChanged: function(mode), asks the screen to switch mode.
    property var inputModeRequested: null
    // onSend: send the composed text.
    property var sendRequested: null
    // onMore: open the "more" menu.
    property var moreRequested: null
    // onEmoji: open the emoji sheet.
    property var emojiRequested: null
    // onScreenshot: take a screenshot to send.
    property var screenshotRequested: null

    // The text field the screen hands to its controller.
    readonly property alias field: field
    readonly property bool isGroup: conversation !== null && conversation !== undefined && conversation.type === "group"
    // The banner that replaces the bar: leaving wins over dismissal.
    readonly property string bannerText: {
        if (conversation === null || conversation === undefined)
            return "";
        if (conversation.status === "leave" || conversation.info.status === "removed")
            return "群聊已退出";
        if (conversation.status === "dismissed" || conversation.info.status === "dismissed")
            return "群聊已解散";
        return "";
    }
    readonly property bool recording: controller !== null && controller.isRecording
    readonly property var mentions: controller !== null ? controller.atMentions : []

    // The theme's error red.
    readonly property color recordingColor: "#F56C6C"
    readonly property int minimumLines: ThemeProvider.isLandscape ? 5 : 1
    readonly property int maximumLines: 10

    readonly property string keyboardIcon: "M3 6 H21 V18 H3 Z M6.5 9.5 H7.5 M10 9.5 H11 M13 9.5 H14 M16.5 9.5 H17.5 M6.5 12.5 H7.5 M16.5 12.5 H17.5 M8.5 15 H15.5"
    readonly property string microphoneIcon: "M12 3 A3 3 0 0 1 15 6 V11 A3 3 0 0 1 9 11 V6 A3 3 0 0 1 12 3 Z M5.5 11 A6.5 6.5 0 0 0 18.5 11 M12 17.5 V21 M9 21 H15"

    function call(callback, argument) {
        if (typeof callback === "function")
            callback(argument);
    }

    function toggleRecording() {
        if (!controller)
            return;
        if (controller.isRecording)
            controller.finishRecording();
        else
            controller.beginRecording();
    }

    implicitWidth: 360
    implicitHeight: bannerText.length > 0 ? banner.implicitHeight : column.implicitHeight

    Rectangle {
        anchors.fill: parent
        color: ThemeExtensions.surfaceColor
    }

    Rectangle {
        id: banner

        objectName: "inputBanner"
        visible: bar.bannerText.length > 0
        anchors.fill: parent
        implicitHeight: 48
        color: ThemeExtensions.backgroundColor

        Label {
            objectName: "inputBannerText"
            anchors.centerIn: parent
            text: bar.bannerText
            textFormat: Text.PlainText
            color: ThemeExtensions.textSecondary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
        }
    }

    ChatPageInputTapFilter {
        field: field
        region: bar.tapRegion
        active: bar.inputMode !== "emoji"
    }

    ChatPageInputClipboard {
        id: clipboard

        controller: bar.controller
    }

    ColumnLayout {
        id: column

        visible: bar.bannerText.length === 0
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        spacing: 4

        // The text field; hidden, not destroyed, in voice mode: the controller keeps reading it.
        ScrollView {
            id: fieldView

            objectName: "inputFieldView"
            visible: bar.inputMode !== "voice"
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.topMargin: 8
            // Grows with the text from the least to the most lines, then scrolls.
            Layout.preferredHeight: {
                const lineHeight = field.contentHeight / Math.max(1, field.lineCount);
                const lines = Math.min(Math.max(field.lineCount, bar.minimumLines), bar.maximumLines);
                return lines * lineHeight + field.topPadding + field.bottomPadding;
            }
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

            TextArea {
                id: field

                // Taps outside the field follow the bar's rules (ChatPageInputTapFilter), not the app's.
                readonly property bool handlesTapOutside: true

                objectName: "inputField"
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                selectByMouse: true
                color: ThemeExtensions.textPrimary
                Accessible.name: "输入消息"

                background: Rectangle {
                    radius: 4
                    color: ThemeExtensions.backgroundColor
                }

                function sendOrBreakLine(event) {
                    event.accepted = true;
                    if (event.modifiers & Qt.ShiftModifier) {
                        field.remove(field.selectionStart, field.selectionEnd);
                        field.insert(field.cursorPosition, "\n");
                    } else {
                        bar.call(bar.sendRequested);
                    }
                }

                Keys.onReturnPressed: event => sendOrBreakLine(event)
                Keys.onEnterPressed: event => sendOrBreakLine(event)

                TapHandler {
                    acceptedButtons: Qt.LeftButton
                    onLongPressed: clipboard.startPasteFiles()
                }
            }
        }

        AbstractButton {
            id: recordButton

            objectName: "recordButton"
            visible: bar.inputMode === "voice"
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.topMargin: 8
            implicitHeight: 44
            focusPolicy: Qt.TabFocus
            text: bar.recording ? "点击停止" : "点击录音"
            onClicked: bar.toggleRecording()
            Accessible.role: Accessible.Button
            Accessible.name: recordButton.text
            Accessible.onPressAction: bar.toggleRecording()

            background: Rectangle {
                radius: 4
                color: recordButton.down ? Qt.darker(ThemeExtensions.backgroundColor, 1.05) : ThemeExtensions.backgroundColor
                border.width: 1
                border.color: bar.recording ? bar.recordingColor : ThemeExtensions.dividerColor
            }

            contentItem: Item {
                Row {
                    anchors.centerIn: parent
                    spacing: 8

                    AppIcon {
                        visible: !bar.recording
                        anchors.verticalCenter: parent.verticalCenter
                        icon: bar.microphoneIcon
                        size: 20
                        color: ThemeExtensions.textSecondary
                    }

                    BusyIndicator {
                        objectName: "recordSpinner"
                        visible: bar.recording
                        running: bar.recording
                        anchors.verticalCenter: parent.verticalCenter
                        implicitWidth: 20
                        implicitHeight: 20
                        padding: 0
                    }

                    Label {
                        objectName: "recordLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        text: recordButton.text
                        textFormat: Text.PlainText
                        color: bar.recording ? bar.recordingColor : ThemeExtensions.textPrimary
                        Accessible.ignored: true
                    }
                }
            }
        }

        // The pending mentions; no space at all without any, and none in voice mode.
        Flow {
            id: chips

            objectName: "mentionChips"
            visible: bar.inputMode !== "voice" && bar.mentions.length > 0
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            spacing: 6

            Repeater {
                model: bar.mentions

                Rectangle {
                    id: chip

                    required property var modelData
                    readonly property string nickname: modelData.user.nickname

                    objectName: "mentionChip"
                    implicitWidth: chipRow.implicitWidth + 16
                    implicitHeight: 26
                    radius: height / 2
                    color: Qt.rgba(ThemeExtensions.primaryColor.r, ThemeExtensions.primaryColor.g,
                                   ThemeExtensions.primaryColor.b, 0.1)

                    Row {
                        id: chipRow

                        anchors.verticalCenter: parent.verticalCenter
                        x: 10
                        spacing: 2

                        Label {
                            objectName: "mentionChipText"
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, 160)
                            text: "@" + chip.nickname
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: ThemeExtensions.primaryColor
                            font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
                        }

                        AbstractButton {
                            id: chipClose

                            objectName: "mentionChipClose"
                            anchors.verticalCenter: parent.verticalCenter
                            implicitWidth: 18
                            implicitHeight: 18
                            focusPolicy: Qt.TabFocus
                            onClicked: bar.controller.removeAtUser(chip.modelData.user)
                            Accessible.role: Accessible.Button
                            Accessible.name: "移除 @" + chip.nickname
                            Accessible.onPressAction: bar.controller.removeAtUser(chip.modelData.user)

                            contentItem: AppIcon {
                                icon: "clear"
                                size: 12
                                color: ThemeExtensions.primaryColor
                            }
                        }
                    }
                }
            }
        }

        RowLayout {
            id: toolbar

            objectName: "inputToolbar"
            Layout.fillWidth: true
            Layout.leftMargin: 4
            Layout.rightMargin: 4
            Layout.bottomMargin: 4
            spacing: 0

            ChatPageInputButton {
                objectName: "voiceButton"
                tip: bar.inputMode === "voice" ? "键盘" : "语音"
                glyph: bar.inputMode === "voice" ? bar.keyboardIcon : bar.microphoneIcon
                run: () => bar.call(bar.inputModeRequested, bar.inputMode === "voice" ? "keyboard" : "voice")
            }
            ChatPageInputButton {
                objectName: "emojiButton"
                tip: bar.inputMode === "emoji" ? "键盘" : "表情"
                glyph: bar.inputMode === "emoji" ? bar.keyboardIcon
                                                : "M21 12 A9 9 0 1 1 3 12 A9 9 0 1 1 21 12 M8 14 C9.5 16.5 14.5 16.5 16 14 M9 9.5 V10 M15 9.5 V10"
                run: () => bar.call(bar.emojiRequested)
            }
            ChatPageInputButton {
                objectName: "screenshotButton"
                tip: "截屏"
                glyph: "M6 2 V18 H22 M2 6 H18 V22"
                run: () => bar.call(bar.screenshotRequested)
            }
            ChatPageInputButton {
                objectName: "mentionButton"
                visible: bar.isGroup
                tip: "@提及"
                glyph: "M16 12 A4 4 0 1 1 8 12 A4 4 0 1 1 16 12 M16 8 V13.5 A2.5 2.5 0 0 0 21 13.5 V12 A9 9 0 1 0 17.5 19.2"
                run: () => {
                    if (bar.controller)
                        bar.controller.startAtUserMode();
                }
            }
            ChatPageInputButton {
                objectName: "moreButton"
                tip: "更多"
                glyph: "addCircleOutline"
                run: () => bar.call(bar.moreRequested)
            }
            Item {
                objectName: "toolbarGap"
                Layout.fillWidth: true
                Layout.preferredHeight: 44
            }
            ChatPageInputButton {
                objectName: "sendButton"
                tip: "发送"
                glyph: "M3 20 L21 12 L3 4 L5.5 12 Z M5.5 12 H12"
                iconColor: ThemeExtensions.primaryColor
                run: () => bar.call(bar.sendRequested)
            }
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// Above the messages: the group notice while the user has not read it, then
// one row per pinned message (newest first). A tap hands the notice, or the
// message, to the screen.
ColumnLayout {
    id: bar

    // The open conversation (ConversationModel), or null.
    property var conversation: null
    property string conversationId
    // {"message", "preview"} per pinned message, newest first.
    property var pinnedMessages: []
    // function(notice), function(message).
    property var showNotice: null
    property var showPinnedMessage: null

    readonly property var notice: conversation && conversation.info ? conversation.info.notice : undefined
    readonly property bool showsNotice: notice !== undefined && notice !== null && notice.text.length > 0
                                        && conversation.readNoticeId !== notice.objectId

    spacing: 0

    component BarRow: ItemDelegate {
        id: barRow

        property string iconName
        property color tint

        Layout.fillWidth: true
        implicitHeight: 40
        Accessible.role: Accessible.Button
        Accessible.name: text
        background: Rectangle {
            color: barRow.tint
        }
        contentItem: RowLayout {
            spacing: 8

            AppIcon {
                icon: barRow.iconName
                size: 18
                color: ThemeExtensions.textSecondary
                Accessible.ignored: true
            }
            Label {
                Layout.fillWidth: true
                text: barRow.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: ThemeExtensions.textPrimary
                Accessible.ignored: true
            }
            AppIcon {
                icon: "chevronRight"
                size: 18
                color: ThemeExtensions.textTertiary
                Accessible.ignored: true
            }
        }
    }

    BarRow {
        objectName: "noticeRow"
        visible: bar.showsNotice
        iconName: "campaign"
        tint: Qt.rgba(ThemeExtensions.primaryColor.r, ThemeExtensions.primaryColor.g, ThemeExtensions.primaryColor.b, 0.1)
        text: bar.showsNotice ? "群公告: " + bar.notice.text.replace(/\n/g, " ") : ""
        onClicked: if (bar.showNotice) bar.showNotice(bar.notice)
    }

    Repeater {
        model: bar.pinnedMessages

        BarRow {
            required property var modelData
            required property int index

            objectName: "pinnedRow_" + index
            iconName: "pushPin"
            tint: "#fff8e1"
            text: modelData.preview
            onClicked: if (bar.showPinnedMessage) bar.showPinnedMessage(modelData.message)
        }
    }
}

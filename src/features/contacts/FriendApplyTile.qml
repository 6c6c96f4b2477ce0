import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// One friend request: the other side's avatar and name, the update time,
// the last greeting (with "更多" from two on), and the status line, which
// for an incoming pending request holds "拒绝" and "接受" (a spinner while
// the row's answer runs). A tap outside the buttons opens the contact page.
Rectangle {
    id: tile

    required property string requestId
    required property string title
    required property string avatar
    required property string time
    required property string message
    required property bool hasMore
    required property string statusText
    required property bool showButtons
    required property bool processing
    // function(), function(), function(), function()
    property var openCallback: null
    property var acceptCallback: null
    property var rejectCallback: null
    property var moreCallback: null

    function run(callback) {
        if (typeof callback === "function")
            callback();
    }

    objectName: "friendApplyTile_" + requestId
    implicitHeight: Math.max(50, texts.implicitHeight) + 24
    color: ThemeExtensions.surfaceColor

    Accessible.role: Accessible.ListItem
    Accessible.name: [title, message, statusText].filter(part => part.length > 0).join("，")
    Accessible.onPressAction: run(openCallback)

    activeFocusOnTab: true
    Keys.onReturnPressed: run(openCallback)
    Keys.onEnterPressed: run(openCallback)
    Keys.onSpacePressed: run(openCallback)

    TapHandler {
        onTapped: tile.run(tile.openCallback)
    }

    Rectangle {
        anchors.fill: parent
        visible: tile.activeFocus
        color: "transparent"
        border.width: 2
        border.color: ThemeExtensions.primaryColor
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        spacing: 12

        AvatarView {
            objectName: "friendApplyAvatar"
            Layout.preferredWidth: 50
            Layout.preferredHeight: 50
            Layout.alignment: Qt.AlignTop
            avatar: tile.avatar
            name: tile.title
            Accessible.ignored: true
        }

        ColumnLayout {
            id: texts

            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 4

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                Label {
                    objectName: "friendApplyTitle"
                    Layout.fillWidth: true
                    text: tile.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: ThemeExtensions.textPrimary
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeLarge)
                    Accessible.ignored: true
                }

                Label {
                    objectName: "friendApplyTime"
                    text: tile.time
                    textFormat: Text.PlainText
                    color: ThemeExtensions.textTertiary
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
                    Accessible.ignored: true
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 0

                Label {
                    objectName: "friendApplyMessage"
                    Layout.fillWidth: true
                    text: tile.message
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    maximumLineCount: 2
                    color: ThemeExtensions.textSecondary
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
                    Accessible.ignored: true
                }

                TextLink {
                    objectName: "friendApplyMore"
                    visible: tile.hasMore
                    Layout.leftMargin: 8
                    Layout.rightMargin: 8
                    Layout.topMargin: 2
                    Layout.bottomMargin: 2
                    text: "更多"
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
                    pressedCallback: () => tile.run(tile.moreCallback)
                }
            }

            Label {
                objectName: "friendApplyStatus"
                visible: !tile.showButtons
                text: tile.statusText
                textFormat: Text.PlainText
                color: ThemeExtensions.textSecondary
                font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
                Accessible.ignored: true
            }

            Item {
                visible: tile.showButtons
                Layout.fillWidth: true
                Layout.preferredHeight: 30

                Row {
                    anchors.centerIn: parent
                    spacing: 12
                    visible: !tile.processing

                    FriendApplyButton {
                        objectName: "rejectButton"
                        text: "拒绝"
                        tint: "#F56C6C"
                        pressedCallback: () => tile.run(tile.rejectCallback)
                    }

                    FriendApplyButton {
                        objectName: "acceptButton"
                        text: "接受"
                        tint: ThemeExtensions.primaryColor
                        pressedCallback: () => tile.run(tile.acceptCallback)
                    }
                }

                BusyIndicator {
                    objectName: "friendApplyProgress"
                    anchors.centerIn: parent
                    width: 20
                    height: 20
                    visible: tile.processing
                    running: visible
                    Accessible.name: "处理中"
                }
            }
        }
    }
}

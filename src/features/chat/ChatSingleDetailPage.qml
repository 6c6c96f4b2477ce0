import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// The settings page of a one-to-one conversation ("/chat-single-detail"):
// the peer and a cell that starts a group with them, then the user's mute,
// pin and clear-history settings. It shows what the chat store holds for the
// route's conversation, or "无效的会话信息" when the store holds nothing
// for it. Its state lives in ChatSingleDetailState.
Rectangle {
    id: page

    // The route's ConversationModel.
    property var model

    readonly property alias detail: detail
    // The cells of the user section: square, at most 80 wide, filling the row.
    readonly property real cellSize: {
        const width = Math.max(1, userSection.width);
        return width / Math.ceil(width / 80);
    }

    color: ThemeExtensions.backgroundColor
    Accessible.role: Accessible.Pane
    Accessible.name: "聊天详情"

    ChatSingleDetailState {
        id: detail

        objectName: "chatSingleDetailState"
        conversation: page.model
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            objectName: "singleDetailAppBar"
            Layout.fillWidth: true
            title: "聊天详情"
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Label {
                objectName: "invalidConversationText"
                anchors.centerIn: parent
                visible: !detail.isFound
                text: "无效的会话信息"
                textFormat: Text.PlainText
                color: ThemeExtensions.textSecondary
                font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
            }

            Flickable {
                objectName: "singleDetailList"
                anchors.fill: parent
                visible: detail.isFound
                clip: true
                contentWidth: width
                contentHeight: body.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                Column {
                    id: body

                    width: parent.width
                    spacing: 0

                    // The peer and the add cell.
                    Rectangle {
                        width: body.width
                        height: userSection.height + 32
                        color: ThemeExtensions.surfaceColor

                        Grid {
                            id: userSection

                            objectName: "singleDetailUsers"
                            x: 16
                            y: 16
                            width: parent.width - 32
                            columns: Math.max(1, Math.round(width / page.cellSize))
                            spacing: 0

                            Item {
                                objectName: "peerCell"
                                width: page.cellSize
                                height: page.cellSize

                                Column {
                                    anchors.centerIn: parent
                                    width: parent.width - 8
                                    spacing: 4

                                    AvatarView {
                                        objectName: "peerAvatar"
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        width: Math.min(48, page.cellSize - 24)
                                        height: width
                                        avatar: detail.peerAvatar
                                        name: detail.peerNickname

                                        TapHandler {
                                            onTapped: detail.navigateToContactDetail()
                                        }
                                    }

                                    Label {
                                        objectName: "peerName"
                                        width: parent.width
                                        horizontalAlignment: Text.AlignHCenter
                                        text: detail.peerName
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                        color: ThemeExtensions.textPrimary
                                        font.pixelSize: Math.round(ThemeExtensions.fontSizeXSmall)
                                    }
                                }
                            }

                            Item {
                                width: page.cellSize
                                height: page.cellSize

                                AbstractButton {
                                    id: addButton

                                    objectName: "addMemberCell"
                                    // Level with the avatar beside it.
                                    x: (parent.width - width) / 2
                                    y: (parent.height - width - 4 - peerNameMetrics.height) / 2
                                    width: Math.min(48, page.cellSize - 24)
                                    height: width
                                    focusPolicy: Qt.TabFocus
                                    Accessible.name: "发起群聊"
                                    Accessible.onPressAction: detail.handleCreateGroup()
                                    onClicked: detail.handleCreateGroup()

                                    background: Rectangle {
                                        color: "transparent"
                                        radius: 8
                                        border.width: 2
                                        border.color: ThemeExtensions.borderColor
                                    }

                                    contentItem: Item {
                                        AppIcon {
                                            anchors.centerIn: parent
                                            icon: "add"
                                            color: ThemeExtensions.textTertiary
                                        }
                                    }
                                }

                                FontMetrics {
                                    id: peerNameMetrics

                                    font.pixelSize: Math.round(ThemeExtensions.fontSizeXSmall)
                                }
                            }
                        }
                    }

                    SectionWidget {
                        objectName: "chatSettingsSection"
                        width: body.width
                        title: "聊天设置"
                        titlePadding: ({
                                "left": 16,
                                "top": 8,
                                "right": 16,
                                "bottom": 8
                            })

                        ProfileListTile {
                            objectName: "muteTile"
                            title: "消息免打扰"
                            switchValue: detail.isMute
                            switchChangedCallback: value => detail.setMute(value)
                        }

                        ProfileListTile {
                            objectName: "topTile"
                            title: "置顶聊天"
                            switchValue: detail.isTop
                            switchChangedCallback: value => detail.setTop(value)
                        }

                        ProfileListTile {
                            objectName: "clearHistoryTile"
                            title: "清空聊天记录"
                            tapCallback: () => detail.showClearHistoryDialog()
                        }
                    }
                }
            }
        }
    }
}

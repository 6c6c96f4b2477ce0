import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// The settings page of one group conversation: the member grid with its add
// and remove cells, the group's information, the user's own settings for the
// conversation, and leaving the group. Everything comes from the page's
// state, which reads the chat store.
Rectangle {
    id: page

    // The route's conversation (a ConversationModel).
    property var model

    readonly property string addIcon: "M12 6 V18 M6 12 H18"
    readonly property string removeIcon: "M6 12 H18"

    color: ThemeExtensions.backgroundColor

    ChatGroupDetailState {
        id: detail

        objectName: "groupDetailState"
        model: page.model
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: detail.title
        }

        Label {
            objectName: "invalidConversation"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !detail.hasConversation
            text: "无效的会话信息"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: ThemeExtensions.textSecondary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
        }

        Flickable {
            id: scroller

            objectName: "groupDetailList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: detail.hasConversation
            clip: true
            contentWidth: width
            contentHeight: body.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: body

                width: scroller.width
                spacing: 0

                // The members.
                Rectangle {
                    objectName: "memberSection"
                    width: parent.width
                    height: memberColumn.implicitHeight + 16
                    color: ThemeExtensions.surfaceColor

                    Column {
                        id: memberColumn

                        x: 8
                        y: 8
                        width: parent.width - 16

                        GridView {
                            id: grid

                            readonly property int columns: Math.max(1, Math.ceil(width / 80))

                            objectName: "memberGrid"
                            width: parent.width
                            height: Math.ceil(count / columns) * cellHeight
                            interactive: false
                            cellWidth: width / columns
                            cellHeight: cellWidth
                            model: detail.memberGrid

                            delegate: Item {
                                id: cell

                                required property string kind
                                required property string objectId
                                required property string name
                                required property string avatar
                                required property bool isSelf

                                // A tap, Enter or Space, and assistive technology's press.
                                function activate() {
                                    if (kind === "add")
                                        detail.addMembers();
                                    else if (kind === "remove")
                                        detail.removeMembers();
                                    else
                                        detail.openMember(objectId);
                                }

                                objectName: kind === "member" ? "memberCell_" + objectId : kind + "MemberCell"
                                width: grid.cellWidth
                                height: grid.cellHeight
                                activeFocusOnTab: true
                                Keys.onReturnPressed: activate()
                                Keys.onEnterPressed: activate()
                                Keys.onSpacePressed: activate()

                                Column {
                                    anchors.centerIn: parent
                                    width: parent.width - 8
                                    spacing: 4

                                    Item {
                                        readonly property real side: Math.min(48, cell.width - 16)

                                        anchors.horizontalCenter: parent.horizontalCenter
                                        width: side
                                        height: side

                                        AvatarView {
                                            anchors.fill: parent
                                            visible: cell.kind === "member"
                                            avatar: cell.avatar
                                            name: cell.name
                                        }

                                        Rectangle {
                                            anchors.fill: parent
                                            visible: cell.kind !== "member"
                                            radius: 8
                                            color: "transparent"
                                            border.width: 2
                                            border.color: ThemeExtensions.dividerColor

                                            AppIcon {
                                                anchors.centerIn: parent
                                                icon: cell.kind === "add" ? page.addIcon : page.removeIcon
                                                color: ThemeExtensions.textTertiary
                                            }
                                        }

                                        MouseArea {
                                            anchors.fill: parent
                                            cursorShape: cell.kind === "member" && cell.isSelf ? Qt.ArrowCursor
                                                                                                 : Qt.PointingHandCursor
                                            onClicked: cell.activate()
                                        }
                                    }

                                    Label {
                                        width: parent.width
                                        visible: cell.kind === "member"
                                        text: cell.name
                                        textFormat: Text.PlainText
                                        horizontalAlignment: Text.AlignHCenter
                                        maximumLineCount: 1
                                        elide: Text.ElideRight
                                        color: ThemeExtensions.textPrimary
                                        font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
                                    }
                                }

                                Accessible.role: Accessible.Button
                                Accessible.name: kind === "add" ? "添加成员" : kind === "remove" ? "移除成员" : name
                                Accessible.onPressAction: activate()

                                // Where the keyboard's focus is.
                                Rectangle {
                                    anchors.fill: parent
                                    visible: cell.activeFocus
                                    radius: 8
                                    color: "transparent"
                                    border.width: 2
                                    border.color: ThemeExtensions.primaryColor
                                }
                            }
                        }

                        Button {
                            objectName: "moreMembersButton"
                            anchors.horizontalCenter: parent.horizontalCenter
                            visible: detail.showsMoreButton
                            flat: true
                            text: detail.moreButtonText
                            palette.windowText: ThemeExtensions.primaryColor
                            onClicked: detail.toggleExpanded()
                            // Qt's own press action of a button does not click it.
                            Accessible.onPressAction: if (enabled) clicked()
                        }
                    }

                    BusyIndicator {
                        anchors.centerIn: parent
                        running: detail.loading
                        visible: running
                    }
                }

                GroupDetailSectionTitle {
                    text: "群聊信息"
                }

                EditableProfileListTile {
                    objectName: "groupNameRow"
                    title: "群聊名称"
                    value: detail.groupName
                    tapCallback: () => detail.editField("name")
                }

                EditableProfileListTile {
                    objectName: "remarkNameRow"
                    title: "备注名"
                    value: detail.remarkName
                    tapCallback: () => detail.editField("remarkName")
                }

                ProfileListTile {
                    objectName: "qrCodeRow"
                    title: "群二维码"
                    tapCallback: () => detail.openQrCode()
                }

                EditableProfileListTile {
                    objectName: "noticeRow"
                    visible: detail.isAdminOrLeader
                    title: "群公告"
                    value: detail.noticeText
                    tapCallback: () => detail.editField("notice")
                }

                ProfileListTile {
                    objectName: "groupManageRow"
                    visible: detail.isLeader
                    title: "群管理"
                    tapCallback: () => detail.openGroupManage()
                }

                EditableProfileListTile {
                    objectName: "memoRow"
                    title: "备忘"
                    value: detail.memo
                    tapCallback: () => detail.editField("memo")
                }

                ProfileListTile {
                    objectName: "reportRow"
                    title: "举报该群聊"
                    tapCallback: () => detail.openReport()
                }

                Item {
                    width: 1
                    height: 8
                }

                GroupDetailSectionTitle {
                    text: "聊天设置"
                }

                ProfileListTile {
                    objectName: "muteRow"
                    title: "消息免打扰"
                    switchValue: detail.isMute
                    switchChangedCallback: value => detail.setMute(value)
                }

                ProfileListTile {
                    objectName: "topRow"
                    title: "置顶聊天"
                    switchValue: detail.isTop
                    switchChangedCallback: value => detail.setTop(value)
                }

                ProfileListTile {
                    objectName: "clearHistoryRow"
                    title: "清空聊天记录"
                    tapCallback: () => detail.clearHistory()
                }

                GroupDetailSectionTitle {
                    text: "个人设置"
                }

                EditableProfileListTile {
                    objectName: "nicknameRow"
                    title: "我在本群的昵称"
                    value: detail.nickname
                    tapCallback: () => detail.editField("nickname")
                }

                ProfileListTile {
                    objectName: "showNicknameRow"
                    title: "显示群成员昵称"
                    switchValue: detail.isShowNickname
                    switchChangedCallback: value => detail.setShowNickname(value)
                }

                Item {
                    width: parent.width
                    height: exitButton.visible ? exitButton.height + 32 : 16

                    AppButton {
                        id: exitButton

                        objectName: "exitGroupButton"
                        x: 16
                        y: 16
                        width: parent.width - 32
                        visible: !detail.isLeader
                        variant: AppButton.Destructive
                        text: "退出群聊"
                        pressedCallback: () => detail.leaveGroup()
                    }
                }
            }
        }
    }

    component GroupDetailSectionTitle: Label {
        width: parent ? parent.width : implicitWidth
        leftPadding: 16
        topPadding: 12
        bottomPadding: 8
        textFormat: Text.PlainText
        color: ThemeExtensions.textTertiary
        font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
    }
}

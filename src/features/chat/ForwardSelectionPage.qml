import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// The forward picker: contacts (after the file-transfer conversation), the
// one-to-one and the group conversations in three sections that fold, a
// search over their names, and "转发" to every ticked target. The page closes
// with true after forwarding; leaving it otherwise forwards nothing.
Rectangle {
    id: page

    // What is forwarded (the route's arguments); the first one given counts.
    property var message
    property var cloudFile
    property var note
    property var messages
    property var mergeForwardMessages
    property string mergeForwardTitle: "聊天记录"

    color: ThemeExtensions.backgroundColor

    ForwardSelectionController {
        id: forward

        objectName: "forwardSelection"
        message: page.message
        cloudFile: page.cloudFile
        note: page.note
        messages: page.messages
        mergeForwardMessages: page.mergeForwardMessages
        mergeForwardTitle: page.mergeForwardTitle
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "选择转发对象"
            actions: forward.selectedCount > 0 ? [countAction] : []

            AppBarAction {
                id: countAction

                type: AppBarAction.Text
                text: String(forward.selectedCount)
                tooltip: "已选择" + forward.selectedCount + "个"
            }
        }

        ListView {
            id: list

            objectName: "forwardList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: forward.rows
            keyNavigationEnabled: true

            header: SearchTextField {
                id: search

                objectName: "forwardSearchField"
                width: ListView.view.width
                hintText: "搜索"
                changedCallback: text => forward.searchText = text
                clearCallback: () => forward.searchText = ""
                Accessible.name: "搜索"
            }

            delegate: AbstractButton {
                id: row

                required property int index
                required property string key
                required property string kind
                required property string title
                required property string subtitle
                required property string avatar
                required property string avatarName
                required property bool selected
                required property bool expanded

                readonly property bool isTarget: kind === "fileTransfer" || kind === "user" || kind === "conversation"

                objectName: "forwardRow_" + key
                width: ListView.view.width
                implicitHeight: kind === "header" ? 44 : kind === "empty" ? 56 : 64
                leftPadding: 16
                rightPadding: 16
                enabled: kind !== "empty"
                focusPolicy: kind === "empty" ? Qt.NoFocus : Qt.TabFocus
                Accessible.role: kind === "header" ? Accessible.Button : isTarget ? Accessible.CheckBox : Accessible.StaticText
                Accessible.name: kind === "header" ? title + (expanded ? "，已展开" : "，已收起")
                                 : subtitle.length > 0 && kind !== "conversation" ? title + "，" + subtitle : title
                Accessible.checkable: isTarget
                Accessible.checked: selected
                Accessible.onPressAction: forward.toggle(key)
                Accessible.onToggleAction: forward.toggle(key)
                onClicked: forward.toggle(key)
                Keys.onSpacePressed: forward.toggle(key)

                background: Rectangle {
                    color: row.kind === "header" ? ThemeExtensions.backgroundColor : ThemeExtensions.surfaceColor
                    border.width: row.visualFocus ? 2 : 0
                    border.color: ThemeExtensions.primaryColor

                    Rectangle {
                        anchors.bottom: parent.bottom
                        x: row.isTarget ? 72 : 0
                        width: parent.width - x
                        height: 1
                        visible: row.isTarget
                        color: ThemeExtensions.dividerColor
                    }
                }

                contentItem: Loader {
                    sourceComponent: row.kind === "header" ? headerContent : row.kind === "empty" ? emptyContent : targetContent
                }

                Component {
                    id: headerContent

                    RowLayout {
                        Label {
                            Layout.fillWidth: true
                            text: row.title
                            font.bold: true
                            color: ThemeExtensions.textPrimary
                            font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                        }

                        AppIcon {
                            icon: row.expanded ? "M6 9 L12 15 L18 9" : "chevronRight"
                            color: ThemeExtensions.textTertiary
                            size: 20
                        }
                    }
                }

                Component {
                    id: emptyContent

                    Label {
                        text: row.title
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: ThemeExtensions.textTertiary
                    }
                }

                Component {
                    id: targetContent

                    RowLayout {
                        spacing: 12

                        Rectangle {
                            visible: row.kind === "fileTransfer"
                            Layout.preferredWidth: 44
                            Layout.preferredHeight: 44
                            radius: 6
                            color: ThemeExtensions.primaryColor

                            AppIcon {
                                anchors.centerIn: parent
                                icon: "M6 3 H14 L19 8 V21 H6 Z M14 3 V8 H19"
                                color: "white"
                                size: 26
                            }
                        }

                        AvatarView {
                            visible: row.kind !== "fileTransfer"
                            Layout.preferredWidth: 44
                            Layout.preferredHeight: 44
                            avatar: row.avatar
                            name: row.avatarName
                        }

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2

                            Label {
                                Layout.fillWidth: true
                                text: row.title
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: ThemeExtensions.textPrimary
                                font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                            }

                            Label {
                                Layout.fillWidth: true
                                visible: row.subtitle.length > 0
                                text: row.subtitle
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                color: ThemeExtensions.textTertiary
                                font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
                            }
                        }

                        Rectangle {
                            objectName: "forwardTick"
                            Layout.preferredWidth: 22
                            Layout.preferredHeight: 22
                            radius: 11
                            color: row.selected ? ThemeExtensions.primaryColor : "transparent"
                            border.width: row.selected ? 0 : 1.5
                            border.color: ThemeExtensions.textTertiary

                            AppIcon {
                                anchors.centerIn: parent
                                visible: row.selected
                                icon: "M6 12 L10 16 L18 8"
                                color: "white"
                                size: 16
                            }
                        }
                    }
                }
            }
        }

        BottomActionButton {
            objectName: "forwardConfirm"
            Layout.fillWidth: true
            text: "转发"
            pressedCallback: forward.selectedCount > 0 && !forward.isSending ? () => forward.confirm() : null
        }
    }
}

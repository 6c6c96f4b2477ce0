import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// Picking users among candidates: a search field, a list of the matching
// users to tick (avatar, nickname, the caller's remark name below it), a
// "全选" / "取消全选" action over the matching users and a confirm button.
// Confirming closes the page with the chosen users in candidate order;
// with nothing chosen it does nothing. Leaving by back yields none.
Rectangle {
    id: page

    // The candidates (UserModel values), in the caller's order.
    property var members: []
    property string title
    // Shown when no candidate matches.
    property string emptyText
    property string confirmText
    // User id → the caller's remark name for that user.
    property var remarkNames: ({})

    function confirm() {
        if (selection.selectedCount === 0)
            return;
        CustomNavigator.of().pop(selection.chosenUsers());
    }

    color: ThemeExtensions.backgroundColor

    MemberSelectModel {
        id: selection

        objectName: "memberSelection"
        members: page.members
        remarkNames: page.remarkNames
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: page.title + " (" + selection.selectedCount + ")"
            actions: [
                AppBarAction {
                    type: AppBarAction.Text
                    text: selection.isAllSelected ? "取消全选" : "全选"
                    pressedCallback: selection.count > 0 ? () => selection.toggleSelectAll() : null
                }
            ]
        }

        SearchTextField {
            id: search

            objectName: "memberSearchField"
            Layout.fillWidth: true
            Layout.margins: 12
            hintText: "搜索成员"
            changedCallback: text => selection.searchText = text
            clearCallback: () => selection.searchText = ""
            searchCallback: () => selection.searchText = search.text
            Accessible.name: "搜索成员"
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: list

                objectName: "memberList"
                anchors.fill: parent
                visible: count > 0
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: selection

                delegate: AbstractButton {
                    id: row

                    required property int index
                    required property string objectId
                    required property string nickname
                    required property string avatar
                    required property string remarkName
                    required property bool selected

                    objectName: "memberRow_" + objectId
                    width: ListView.view.width
                    implicitHeight: 64
                    leftPadding: 16
                    rightPadding: 16
                    focusPolicy: Qt.TabFocus
                    checkable: false
                    Accessible.role: Accessible.CheckBox
                    Accessible.name: remarkName.length > 0 ? nickname + "，" + remarkName : nickname
                    Accessible.checkable: true
                    Accessible.checked: selected
                    Accessible.onPressAction: selection.toggle(index)
                    Accessible.onToggleAction: selection.toggle(index)
                    onClicked: selection.toggle(index)

                    background: Rectangle {
                        color: ThemeExtensions.surfaceColor

                        Rectangle {
                            anchors.bottom: parent.bottom
                            x: 72
                            width: parent.width - x
                            height: 1
                            color: ThemeExtensions.dividerColor
                        }
                    }

                    contentItem: RowLayout {
                        spacing: 12

                        AvatarView {
                            Layout.preferredWidth: 44
                            Layout.preferredHeight: 44
                            avatar: row.avatar
                            name: row.nickname
                        }

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2

                            Label {
                                Layout.fillWidth: true
                                text: row.nickname
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: ThemeExtensions.textPrimary
                                font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                            }

                            Label {
                                Layout.fillWidth: true
                                visible: row.remarkName.length > 0
                                text: row.remarkName
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: ThemeExtensions.textTertiary
                                font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
                            }
                        }

                        CheckBox {
                            id: tick

                            objectName: "memberCheckBox"
                            padding: 0
                            checked: row.selected
                            focusPolicy: Qt.NoFocus
                            Accessible.ignored: true
                            // The model holds the state; the box only shows it.
                            onToggled: {
                                checked = Qt.binding(() => row.selected);
                                selection.toggle(row.index);
                            }

                            indicator: Rectangle {
                                x: tick.leftPadding
                                y: (tick.height - height) / 2
                                implicitWidth: 20
                                implicitHeight: 20
                                radius: 3
                                color: tick.checked ? ThemeExtensions.primaryColor : "transparent"
                                border.width: tick.checked ? 0 : 1.5
                                border.color: ThemeExtensions.textTertiary

                                AppIcon {
                                    anchors.centerIn: parent
                                    visible: tick.checked
                                    icon: "M6 12 L10 16 L18 8"
                                    color: ThemeExtensions.surfaceColor
                                    size: 16
                                }
                            }
                        }
                    }
                }
            }

            EmptyWidget {
                objectName: "memberEmptyState"
                anchors.centerIn: parent
                width: parent.width - 32
                visible: selection.count === 0
                icon: "personOutline"
                message: page.emptyText
            }
        }

        BottomActionButton {
            objectName: "memberConfirmBar"
            Layout.fillWidth: true
            visible: page.confirmText.length > 0
            text: page.confirmText
            pressedCallback: selection.selectedCount > 0 ? page.confirm : null
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// Picking group members to remove among those the caller lets the user
// remove (never the user themself): a search field, a strip of the chosen
// members the search lets through, and the matching members under the
// first letters of their nicknames. "确定" closes the page with the chosen
// ids in the order they were chosen; leaving by back yields none.
Rectangle {
    id: page

    // The members that may be removed (UserModel values).
    property var members: []

    readonly property string peopleIcon: "M12 8 A3.5 3.5 0 1 1 5 8 A3.5 3.5 0 1 1 12 8 M2 20 C2 16.5 5 14.5 8.5 14.5 "
                                         + "C12 14.5 15 16.5 15 20 Z M14.5 4.7 A3.5 3.5 0 0 1 14.5 11.3 "
                                         + "M17 14.8 C19 15.5 20 17.5 20 20"

    function removeMembers() {
        if (selection.selectedCount === 0) {
            ThemeExtensions.showWarningSnackBar(page, "请至少选择一个成员");
            return;
        }
        CustomNavigator.of().pop(selection.selectedIds);
    }

    color: ThemeExtensions.backgroundColor
    Component.onCompleted: selection.filterMembers(search.text)

    RemoveGroupMemberModel {
        id: selection

        objectName: "memberSelection"
        members: page.members
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "移除成员 (" + selection.selectedCount + ")"
            actions: [
                AppBarAction {
                    type: AppBarAction.Text
                    text: "确定"
                    pressedCallback: selection.selectedCount > 0 ? page.removeMembers : null
                }
            ]
        }

        TextField {
            id: search

            objectName: "memberSearchField"
            Layout.fillWidth: true
            Layout.margins: 12
            leftPadding: 40
            rightPadding: text.length > 0 ? 40 : 12
            topPadding: 8
            bottomPadding: 8
            color: ThemeExtensions.textPrimary
            selectionColor: ThemeExtensions.primaryColor
            font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
            placeholderText: "搜索成员"
            placeholderTextColor: ThemeExtensions.textTertiary
            Accessible.name: "搜索成员"
            onTextChanged: selection.filterMembers(text)

            background: Rectangle {
                implicitWidth: 200
                radius: 8
                color: ThemeExtensions.surfaceColor
            }

            AppIcon {
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                icon: "search"
                size: 20
                color: ThemeExtensions.textTertiary
                Accessible.ignored: true
            }

            IconButton {
                objectName: "clearButton"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                visible: search.text.length > 0
                icon.name: "clear"
                icon.width: 20
                icon.height: 20
                padding: 0
                tooltip: "清除"
                onClicked: search.clear()
            }
        }

        ChosenMemberStrip {
            objectName: "memberStrip"
            Layout.fillWidth: true
            visible: selection.selectedCount > 0
            model: selection.strip
            nameWidth: 48
            namePixelSize: Math.round(ThemeExtensions.fontSizeXSmall)
            onUnchoose: id => selection.toggleId(id)
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                objectName: "memberList"
                anchors.fill: parent
                visible: selection.count > 0
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: selection

                delegate: MemberPickerRow {
                    width: ListView.view.width
                    headerColor: ThemeExtensions.textSecondary
                    checkBoxFirst: true
                    onToggled: row => selection.toggle(row)
                }
            }

            EmptyWidget {
                objectName: "memberEmptyState"
                anchors.centerIn: parent
                width: parent.width - 32
                visible: selection.count === 0
                icon: page.peopleIcon
                message: "暂无成员"
            }
        }
    }
}

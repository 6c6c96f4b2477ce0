import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// Picking users among candidates: a search field, a strip of the chosen
// users, and the matching users under letter headers, each row to tick
// (avatar, nickname, the caller's remark name below it). "全选" /
// "取消全选" acts on the matching users. Confirming (the bottom button, or
// the app bar's action when `actionText` is given) closes the page with the
// chosen users in candidate order; with nothing chosen it does nothing.
// Leaving by back yields none.
Rectangle {
    id: page

    // The candidates (UserModel values), in the caller's order.
    property var members: []
    // Ids chosen when the page opens; null for none.
    property var selectedIds: null
    property string title
    // Shown when no candidate matches.
    property string emptyText
    // The bottom button's text; empty: no button.
    property string confirmText
    // The app bar's confirm action; empty: no action.
    property string actionText
    // User id → the caller's remark name for that user.
    property var remarkNames: ({})

    readonly property var hostWindow: Window.window

    function confirm() {
        if (selection.selectedCount === 0)
            return;
        CustomNavigator.of().pop(selection.chosenUsers());
    }

    color: ThemeExtensions.backgroundColor
    // A long candidate list is grouped after the page has shown.
    onHostWindowChanged: {
        if (hostWindow)
            selection.fillAfterNextFrame(hostWindow);
    }
    Component.onCompleted: selection.selectedIds = page.selectedIds ? page.selectedIds : []

    MemberSelectModel {
        id: selection

        objectName: "memberSelection"
        members: page.members
        remarkNames: page.remarkNames
    }

    AppBarAction {
        id: selectAllAction

        type: AppBarAction.Text
        text: selection.isAllSelected ? "取消全选" : "全选"
        pressedCallback: selection.count > 0 ? () => selection.toggleSelectAll() : null
    }

    AppBarAction {
        id: confirmAction

        type: AppBarAction.Text
        text: page.actionText + " (" + selection.selectedCount + ")"
        pressedCallback: page.confirm
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: page.title + " (" + selection.selectedCount + ")"
            actions: page.actionText.length > 0 && selection.selectedCount > 0 ? [selectAllAction, confirmAction]
                                                                                 : [selectAllAction]
        }

        SearchTextField {
            id: search

            objectName: "memberSearchField"
            Layout.fillWidth: true
            Layout.margins: 12
            hintText: "搜索成员"
            changedCallback: text => selection.filterMembers(text)
            clearCallback: () => selection.filterMembers("")
            searchCallback: () => selection.filterMembers(search.text)
            Accessible.name: "搜索成员"
        }

        ChosenMemberStrip {
            objectName: "memberStrip"
            Layout.fillWidth: true
            visible: selection.selectedCount > 0
            model: selection.strip
            nameWidth: 64
            namePixelSize: Math.round(ThemeExtensions.fontSizeSmall)
            onUnchoose: id => selection.toggleId(id)
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: list

                objectName: "memberList"
                anchors.fill: parent
                visible: selection.count > 0
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: selection

                delegate: MemberPickerRow {
                    width: ListView.view.width
                    headerColor: ThemeExtensions.textTertiary
                    checkBoxFirst: false
                    onToggled: row => selection.toggle(row)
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

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// The mention picker ("/user-selection"): "所有人" and the candidates of the
// route's "users", filtered by the search field, each tapped to choose or
// unchoose. "确认" hands the chosen users, in tap order, to the route's
// "onUsersSelected" and closes the page without a value; with nothing
// chosen it does nothing.
Rectangle {
    id: page

    // The route's arguments: {"users", "onUsersSelected"}.
    property var arguments

    readonly property string peopleIcon: "M12 8 A3.5 3.5 0 1 1 5 8 A3.5 3.5 0 1 1 12 8 M2 20 C2 16.5 5 14.5 8.5 14.5 "
                                         + "C12 14.5 15 16.5 15 20 Z M14.5 4.7 A3.5 3.5 0 0 1 14.5 11.3 "
                                         + "M17 14.8 C19 15.5 20 17.5 20 20"

    function confirmSelection() {
        if (selection.confirmSelection())
            CustomNavigator.of().pop();
    }

    color: ThemeExtensions.backgroundColor

    UserSelectionModel {
        id: selection

        objectName: "userSelection"
        routeArguments: page.arguments
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "选择用户"
        }

        SearchTextField {
            id: search

            objectName: "userSearchField"
            Layout.fillWidth: true
            Layout.margins: 12
            hintText: "搜索"
            changedCallback: text => selection.searchQuery = text
            clearCallback: () => selection.searchQuery = ""
            searchCallback: () => selection.searchQuery = search.text
            Accessible.name: "搜索"
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                objectName: "userList"
                anchors.fill: parent
                visible: selection.count > 0
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: selection

                delegate: AbstractButton {
                    id: row

                    required property int index
                    required property string objectId
                    required property string nickname
                    required property string avatar
                    required property string signature
                    required property bool isAll
                    required property bool selected

                    objectName: "userRow_" + objectId
                    width: ListView.view.width
                    implicitHeight: 64
                    leftPadding: 16
                    rightPadding: 16
                    focusPolicy: Qt.TabFocus
                    // Checkable, so that it reads as a checkbox; the model holds the state.
                    checkable: true
                    checked: selected
                    Accessible.name: nickname
                    Accessible.description: isAll ? "" : signature
                    Accessible.onPressAction: selection.toggle(index)
                    Accessible.onToggleAction: selection.toggle(index)
                    onToggled: {
                        checked = Qt.binding(() => row.selected);
                        selection.toggle(index);
                    }
                    Keys.onReturnPressed: selection.toggle(index)
                    Keys.onEnterPressed: selection.toggle(index)

                    background: Rectangle {
                        color: row.visualFocus ? Qt.darker(ThemeExtensions.surfaceColor, 1.06)
                                               : ThemeExtensions.surfaceColor

                        Rectangle {
                            visible: row.index < row.ListView.view.count - 1
                            anchors.bottom: parent.bottom
                            x: 72
                            width: parent.width - x
                            height: 1
                            color: ThemeExtensions.dividerColor
                        }
                    }

                    contentItem: RowLayout {
                        spacing: 12

                        Rectangle {
                            objectName: "allUserIcon"
                            visible: row.isAll
                            Layout.preferredWidth: 44
                            Layout.preferredHeight: 44
                            radius: 6
                            color: ThemeExtensions.primaryColor

                            AppIcon {
                                anchors.centerIn: parent
                                icon: page.peopleIcon
                                color: "white"
                                size: 26
                                Accessible.ignored: true
                            }
                        }

                        AvatarView {
                            visible: !row.isAll
                            Layout.preferredWidth: 44
                            Layout.preferredHeight: 44
                            avatar: row.avatar
                            name: row.nickname
                            Accessible.ignored: true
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
                                font.bold: true
                                font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                                Accessible.ignored: true
                            }

                            Label {
                                objectName: "userSignature"
                                Layout.fillWidth: true
                                visible: !row.isAll && row.signature.length > 0
                                text: row.signature
                                textFormat: Text.PlainText
                                maximumLineCount: 1
                                elide: Text.ElideRight
                                color: ThemeExtensions.textTertiary
                                font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
                                Accessible.ignored: true
                            }
                        }

                        Rectangle {
                            objectName: "userCheck"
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
                                Accessible.ignored: true
                            }
                        }
                    }
                }
            }

            Label {
                objectName: "userEmptyText"
                anchors.centerIn: parent
                visible: selection.count === 0
                text: "无匹配用户"
                textFormat: Text.PlainText
                color: ThemeExtensions.textTertiary
                font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
            }
        }

        BottomActionButton {
            objectName: "userConfirmBar"
            Layout.fillWidth: true
            text: "确认"
            pressedCallback: page.confirmSelection
        }
    }
}

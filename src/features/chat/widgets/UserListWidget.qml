import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// A page listing users with a search over their nicknames; a tap hands the
// user to `tapped` and leaves the page open.
Rectangle {
    id: page

    property string title
    // UserModel values.
    property var users: []
    // function(user), or null.
    property var tapped: null

    color: ThemeExtensions.backgroundColor

    UserListWidgetModel {
        id: rows

        objectName: "userListRows"
        users: page.users
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: page.title
        }

        SearchTextField {
            objectName: "userListSearch"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            hintText: "搜索"
            changedCallback: text => rows.query = text
            clearCallback: () => rows.query = ""
            Accessible.name: "搜索"
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                objectName: "userListView"
                anchors.fill: parent
                visible: count > 0
                clip: true
                model: rows

                delegate: AbstractButton {
                    id: row

                    required property int index
                    required property string objectId
                    required property string nickname
                    required property string avatar
                    required property string signature

                    objectName: "userListRow_" + objectId
                    width: ListView.view.width
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 8
                    bottomPadding: 8
                    focusPolicy: Qt.TabFocus
                    Accessible.role: Accessible.Button
                    Accessible.name: signature.length > 0 ? nickname + "，" + signature : nickname
                    Accessible.onPressAction: clicked()
                    onClicked: if (page.tapped) page.tapped(rows.userAt(index))
                    Keys.onSpacePressed: clicked()

                    background: Rectangle {
                        color: ThemeExtensions.surfaceColor

                        // Between rows only: none under the last.
                        Rectangle {
                            objectName: "userListDivider"
                            anchors.bottom: parent.bottom
                            visible: row.index < row.ListView.view.count - 1
                            x: 70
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

                        Column {
                            Layout.fillWidth: true
                            spacing: 2

                            Label {
                                objectName: "userListNickname"
                                width: parent.width
                                text: row.nickname
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: ThemeExtensions.textPrimary
                                font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                                font.bold: true
                            }

                            Label {
                                objectName: "userListSignature"
                                width: parent.width
                                visible: row.signature.length > 0
                                text: row.signature
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: ThemeExtensions.textTertiary
                                font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
                            }
                        }
                    }
                }
            }

            Label {
                objectName: "userListEmpty"
                anchors.centerIn: parent
                visible: rows.count === 0
                text: "无匹配用户"
                color: ThemeExtensions.textTertiary
            }
        }
    }
}

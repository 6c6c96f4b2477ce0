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
            Layout.margins: 12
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

                    objectName: "userListRow_" + objectId
                    width: ListView.view.width
                    implicitHeight: 60
                    leftPadding: 16
                    rightPadding: 16
                    focusPolicy: Qt.TabFocus
                    Accessible.role: Accessible.Button
                    Accessible.name: nickname
                    onClicked: if (page.tapped) page.tapped(rows.userAt(index))
                    Keys.onSpacePressed: clicked()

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

                        Label {
                            Layout.fillWidth: true
                            text: row.nickname
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: ThemeExtensions.textPrimary
                            font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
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

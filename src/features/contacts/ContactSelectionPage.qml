import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// Choosing a contact to share: the contacts in the store's order, each with
// its avatar and its remark name, else its nickname. A tap closes the page
// with a one-element list holding that contact's user; back closes it with none.
Rectangle {
    id: page

    // One contact per pick; taken as the caller gives it.
    property bool multiSelect: false

    color: ThemeExtensions.backgroundColor

    ContactSelectionModel {
        id: contacts

        context: page
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "选择联系人"
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                objectName: "contactList"
                anchors.fill: parent
                visible: count > 0
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: contacts

                delegate: AbstractButton {
                    id: row

                    required property int index
                    required property string objectId
                    required property string nickname
                    required property string avatar
                    required property string remarkName
                    readonly property string title: remarkName.length > 0 ? remarkName : nickname

                    function choose() {
                        CustomNavigator.of().pop([contacts.userAt(row.index)]);
                    }

                    objectName: "contactRow_" + objectId
                    width: ListView.view.width
                    implicitHeight: Math.max(54, implicitContentHeight + topPadding + bottomPadding)
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 7
                    bottomPadding: 7
                    focusPolicy: Qt.TabFocus
                    Accessible.role: Accessible.Button
                    Accessible.name: title
                    Accessible.onPressAction: choose()
                    onClicked: choose()

                    background: Rectangle {
                        color: row.down ? Qt.rgba(ThemeExtensions.primaryColor.r, ThemeExtensions.primaryColor.g,
                                                  ThemeExtensions.primaryColor.b, 0.08) : ThemeExtensions.surfaceColor
                        border.width: row.visualFocus ? 2 : 0
                        border.color: ThemeExtensions.primaryColor

                        Rectangle {
                            objectName: "contactRowDivider"
                            visible: row.index < row.ListView.view.count - 1
                            anchors.bottom: parent.bottom
                            x: 70
                            width: parent.width - x
                            height: 1
                            color: ThemeExtensions.dividerColor
                        }
                    }

                    contentItem: RowLayout {
                        spacing: 12

                        AvatarView {
                            Layout.preferredWidth: 40
                            Layout.preferredHeight: 40
                            avatar: row.avatar
                            name: row.nickname
                            Accessible.ignored: true
                        }

                        Label {
                            objectName: "contactRowTitle"
                            Layout.fillWidth: true
                            text: row.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: ThemeExtensions.textPrimary
                            font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                            Accessible.ignored: true
                        }
                    }
                }
            }

            Label {
                objectName: "contactEmptyState"
                anchors.centerIn: parent
                visible: contacts.count === 0
                text: "暂无联系人"
                textFormat: Text.PlainText
                color: ThemeExtensions.textTertiary
                font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
            }
        }
    }
}

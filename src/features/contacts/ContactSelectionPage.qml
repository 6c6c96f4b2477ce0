import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// Choosing a contact to share: the contacts, each with avatar, nickname and
// remark name. A tap closes the page with a one-element list holding that
// contact's user; back closes it with none.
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

                    function choose() {
                        CustomNavigator.of().pop([contacts.userAt(row.index)]);
                    }

                    objectName: "contactRow_" + objectId
                    width: ListView.view.width
                    implicitHeight: 64
                    leftPadding: 16
                    rightPadding: 16
                    focusPolicy: Qt.TabFocus
                    Accessible.role: Accessible.Button
                    Accessible.name: remarkName.length > 0 ? nickname + "，" + remarkName : nickname
                    Accessible.onPressAction: choose()
                    onClicked: choose()

                    background: Rectangle {
                        color: row.down ? Qt.rgba(ThemeExtensions.primaryColor.r, ThemeExtensions.primaryColor.g,
                                                  ThemeExtensions.primaryColor.b, 0.08) : ThemeExtensions.surfaceColor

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
                    }
                }
            }

            EmptyWidget {
                objectName: "contactEmptyState"
                anchors.centerIn: parent
                width: parent.width - 32
                visible: contacts.count === 0
                icon: "personOutline"
                message: "暂无联系人"
            }
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// The contacts of one tag, in the contact list's order; a tap opens the
// contact's card. Pushed by the tag overview with `tagName`.
Rectangle {
    id: page

    property string tagName
    readonly property alias controller: controller

    color: ThemeExtensions.backgroundColor
    Accessible.role: Accessible.Pane
    Accessible.name: tagName

    TagContactListController {
        id: controller

        objectName: "tagContactListController"
        tagName: page.tagName
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: page.tagName
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            EmptyState {
                objectName: "tagContactsEmpty"
                anchors.centerIn: parent
                width: parent.width - 32
                visible: controller.model.count === 0
                icon: "people"
                iconSize: 64
                message: "该标签下暂无联系人"
            }

            ListView {
                objectName: "tagContactList"
                anchors.fill: parent
                visible: controller.model.count > 0
                clip: true
                model: controller.model
                boundsBehavior: Flickable.StopAtBounds
                Accessible.role: Accessible.List
                Accessible.name: page.tagName

                delegate: ContactTile {
                    required property string objectId
                    required property int index

                    width: ListView.view.width
                    showDivider: index < ListView.view.count - 1
                    tapCallback: () => controller.open(objectId)
                }

                ScrollBar.vertical: ScrollBar {}
            }
        }
    }
}

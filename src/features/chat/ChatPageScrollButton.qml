import QtQuick
import QtQuick.Controls.Basic
import Brevant

// The button over the chat screen's message list while the controller holds
// new messages below (showScrollToBottom): "查看N条新消息" and a downward
// arrow. Hidden it takes no space. The screen anchors it to the bottom and
// right of the list area; it keeps 12 px from the right edge itself. A tap
// scrolls to the newest message (which zeroes the count) and hides it.
Item {
    id: root

    // The screen's ChatPageController.
    required property var controller
    readonly property bool shown: controller ? controller.showScrollToBottom : false
    readonly property int count: controller ? controller.newMessageCount : 0

    function tap() {
        root.controller.scrollToBottom(true);
        root.controller.hideScrollToBottom();
    }

    objectName: "chatPageScrollButton"
    visible: shown
    implicitWidth: shown ? button.implicitWidth + 12 : 0
    implicitHeight: shown ? button.implicitHeight + 12 : 0

    AbstractButton {
        id: button

        objectName: "newMessagesButton"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        opacity: 0.8
        leftPadding: 14
        rightPadding: 12
        topPadding: 8
        bottomPadding: 8
        focusPolicy: Qt.TabFocus
        text: "查看" + root.count + "条新消息"
        onClicked: root.tap()
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: root.tap()

        background: Rectangle {
            radius: height / 2
            color: ThemeExtensions.surfaceColor
            border.color: ThemeExtensions.dividerColor
            border.width: 1
            // Raised over the list.
            Rectangle {
                z: -1
                anchors.fill: parent
                anchors.topMargin: 2
                anchors.bottomMargin: -2
                radius: parent.radius
                color: "#22000000"
            }
        }

        contentItem: Row {
            spacing: 4

            Label {
                objectName: "newMessagesLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                textFormat: Text.PlainText
                color: ThemeExtensions.primaryColor
                font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
                Accessible.ignored: true
            }

            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: "arrowDown"
                size: 16
                color: ThemeExtensions.primaryColor
            }
        }
    }
}

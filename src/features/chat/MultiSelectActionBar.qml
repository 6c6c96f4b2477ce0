import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// The chat screen's bottom bar in multi-select mode: forward one by one,
// forward merged and delete, each as wide as the others, then the number of
// selected messages and the button that leaves the mode. No action is ever
// disabled; with nothing selected the controller says so itself.
Rectangle {
    id: bar

    // The screen's ChatPageController.
    required property var controller
    readonly property int selectedCount: controller ? controller.selectedMessageCount : 0

    objectName: "multiSelectActionBar"
    implicitHeight: 64
    color: ThemeExtensions.surfaceColor

    Rectangle {
        objectName: "topDivider"
        width: parent.width
        height: 1
        color: ThemeExtensions.dividerColor
    }

    component BarAction: AbstractButton {
        id: action

        required property string label
        required property string iconName

        width: actions.width / 3
        height: actions.height
        focusPolicy: Qt.TabFocus
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.onPressAction: action.clicked()

        contentItem: Column {
            spacing: 4
            topPadding: (action.height - glyph.height - spacing - caption.height) / 2

            AppIcon {
                id: glyph

                anchors.horizontalCenter: parent.horizontalCenter
                icon: action.iconName
                size: 24
                color: ThemeExtensions.textSecondary
            }

            Label {
                id: caption

                anchors.horizontalCenter: parent.horizontalCenter
                text: action.label
                textFormat: Text.PlainText
                color: ThemeExtensions.textPrimary
                font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
                Accessible.ignored: true
            }
        }

        background: Rectangle {
            color: action.down ? ThemeExtensions.dividerColor : "transparent"
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.topMargin: 1
        anchors.rightMargin: 4
        spacing: 0

        // The three actions share the width the count and the close button leave.
        Row {
            id: actions

            Layout.fillWidth: true
            Layout.fillHeight: true

            BarAction {
                objectName: "forwardOneByOne"
                label: "逐条转发"
                iconName: "forward"
                onClicked: bar.controller.startForwardSelectedMessages()
            }

            BarAction {
                objectName: "mergeForward"
                label: "合并转发"
                iconName: "merge"
                onClicked: bar.controller.startMergeForwardSelectedMessages()
            }

            BarAction {
                objectName: "deleteSelected"
                label: "删除"
                iconName: "delete"
                onClicked: bar.controller.startDeleteSelectedMessages()
            }
        }

        Rectangle {
            objectName: "countDivider"
            Layout.preferredWidth: 1
            Layout.preferredHeight: 24
            Layout.alignment: Qt.AlignVCenter
            color: ThemeExtensions.dividerColor
        }

        Label {
            objectName: "selectedCount"
            Layout.leftMargin: 12
            Layout.rightMargin: 4
            text: "已选" + bar.selectedCount + "条"
            textFormat: Text.PlainText
            color: ThemeExtensions.textSecondary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
        }

        ToolButton {
            id: closeButton

            objectName: "exitMultiSelect"
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            focusPolicy: Qt.TabFocus
            ToolTip.visible: hovered
            ToolTip.text: "退出多选"
            onClicked: bar.controller.exitMultiSelectMode()
            Accessible.role: Accessible.Button
            Accessible.name: "退出多选"
            Accessible.onPressAction: bar.controller.exitMultiSelectMode()

            background: Rectangle {
                radius: width / 2
                color: closeButton.down ? ThemeExtensions.dividerColor : "transparent"
            }

            contentItem: AppIcon {
                icon: "close"
                size: 22
                color: ThemeExtensions.textSecondary
            }
        }
    }
}

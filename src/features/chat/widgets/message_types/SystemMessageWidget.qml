import QtQuick
import QtQuick.Controls.Basic
import Brevant

// A system notice or a recall notice, with a "重新编辑" chip when the
// recalled text can be put back into the input.
Row {
    id: view

    property string text
    // function(): puts the recalled text back; null for none.
    property var onReEdit: null

    readonly property bool canReEdit: typeof onReEdit === "function"

    spacing: 8

    Label {
        objectName: "systemText"
        anchors.verticalCenter: parent.verticalCenter
        text: view.text
        color: ThemeExtensions.textTertiary
        font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
    }

    // Made only when the text can be edited again: a hidden chip would still be read out.
    Loader {
        anchors.verticalCenter: parent.verticalCenter
        active: view.canReEdit
        sourceComponent: reEditChip
    }

    Component {
        id: reEditChip

        AbstractButton {
            objectName: "reEditChip"
            leftPadding: 8
            rightPadding: 8
            topPadding: 2
            bottomPadding: 2
            focusPolicy: Qt.TabFocus
            Accessible.role: Accessible.Button
            Accessible.name: "重新编辑"
            Accessible.onPressAction: view.onReEdit()
            onClicked: view.onReEdit()

            contentItem: Label {
                text: "重新编辑"
                color: ThemeExtensions.primaryColor
                font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
            }

            background: Rectangle {
                radius: 8
                color: Qt.alpha(ThemeExtensions.dividerColor, 0.5)
                border.width: parent.visualFocus ? 1 : 0
                border.color: ThemeExtensions.primaryColor
            }
        }
    }
}

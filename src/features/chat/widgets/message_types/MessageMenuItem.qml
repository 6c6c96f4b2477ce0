import QtQuick
import QtQuick.Controls.Basic
import Brevant

// One tile of a message menu: the entry's icon over its label, in red for a
// destructive entry. Choosing it closes the menu first, then runs the entry.
AbstractButton {
    id: tile

    // A MessageMenuAction.
    property var entry
    property real itemWidth
    property font labelFont
    property var onDismiss: null

    readonly property string label: entry ? entry.label : ""
    readonly property color tint: entry && entry.isDestructive ? "#F56C6C" : ThemeExtensions.textPrimary

    function choose() {
        const chosen = entry;
        if (onDismiss)
            onDismiss();
        if (chosen)
            chosen.tap();
    }

    objectName: "messageMenuItem"
    width: itemWidth
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    leftPadding: 2
    rightPadding: 2
    topPadding: 4
    bottomPadding: 4
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: choose()
    onClicked: choose()

    background: Rectangle {
        radius: 8
        color: tile.pressed ? Qt.rgba(0.5, 0.5, 0.5, 0.2) : tile.hovered ? Qt.rgba(0.5, 0.5, 0.5, 0.1) : "transparent"
        border.width: tile.visualFocus ? 2 : 0
        border.color: ThemeExtensions.primaryColor
    }

    contentItem: Column {
        spacing: 2

        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            icon: tile.entry ? tile.entry.icon : ""
            color: tile.tint
            size: 20
        }

        Text {
            objectName: "messageMenuLabel"
            width: parent.width
            text: tile.label
            textFormat: Text.PlainText
            font: tile.labelFont
            lineHeight: 1.1
            color: tile.tint
            horizontalAlignment: Text.AlignHCenter
            maximumLineCount: 1
            elide: Text.ElideRight
            // The tile carries the name; the label alone would be read twice.
            Accessible.ignored: true
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// One row of the tag overview: the tag name, then at the end the number of
// its contacts followed by "人", and a chevron. A tap, Enter or Space, or
// assistive technology's press runs `tapCallback`.
Rectangle {
    id: tile

    required property string name
    required property int count
    // function()
    property var tapCallback: null

    readonly property string countText: count + "人"

    function tap() {
        if (typeof tapCallback === "function")
            tapCallback();
    }

    objectName: "tagTile_" + name
    implicitHeight: Math.max(nameLabel.implicitHeight, 20) + 32
    color: ThemeExtensions.surfaceColor

    Accessible.role: Accessible.ListItem
    Accessible.name: name + "，" + countText
    Accessible.onPressAction: tap()
    activeFocusOnTab: true
    Keys.onReturnPressed: tap()
    Keys.onEnterPressed: tap()
    Keys.onSpacePressed: tap()

    TapHandler {
        onTapped: tile.tap()
    }

    // Where the keyboard's focus is.
    Rectangle {
        anchors.fill: parent
        visible: tile.activeFocus
        color: "transparent"
        border.width: 2
        border.color: ThemeExtensions.primaryColor
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 8

        Label {
            id: nameLabel

            objectName: "tagName"
            Layout.fillWidth: true
            text: tile.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: ThemeExtensions.textPrimary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeLarge)
            font.weight: Font.Normal
            Accessible.ignored: true
        }

        Label {
            objectName: "tagCount"
            text: tile.countText
            textFormat: Text.PlainText
            color: ThemeExtensions.textTertiary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
            Accessible.ignored: true
        }

        AppIcon {
            Layout.alignment: Qt.AlignVCenter
            icon: "chevronRight"
            size: 20
            color: ThemeExtensions.textTertiary
            Accessible.ignored: true
        }
    }
}

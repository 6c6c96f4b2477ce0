import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// One group of the group list: the avatar, the name ("群聊" when the group
// has none), the member count ("N人") and a chevron. A tap, Enter or Space,
// or assistive technology's press runs `tapCallback`.
Rectangle {
    id: tile

    required property string objectId
    required property string name
    required property string avatar
    required property string memberCountText
    // function()
    property var tapCallback: null
    property bool showDivider: true

    function tap() {
        if (typeof tapCallback === "function")
            tapCallback();
    }

    objectName: "groupTile_" + objectId
    implicitHeight: 50 + 16
    color: ThemeExtensions.surfaceColor

    Accessible.role: Accessible.ListItem
    Accessible.name: name + "，" + memberCountText
    Accessible.onPressAction: tap()
    activeFocusOnTab: true
    Keys.onReturnPressed: tap()
    Keys.onEnterPressed: tap()
    Keys.onSpacePressed: tap()

    TapHandler {
        onTapped: tile.tap()
    }

    Rectangle {
        anchors.fill: parent
        visible: tile.activeFocus
        color: "transparent"
        border.width: 2
        border.color: ThemeExtensions.primaryColor
    }

    Rectangle {
        visible: tile.showDivider
        anchors.left: parent.left
        anchors.leftMargin: 70
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: ThemeExtensions.dividerColor
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12

        AvatarView {
            Layout.preferredWidth: 50
            Layout.preferredHeight: 50
            Layout.alignment: Qt.AlignVCenter
            avatar: tile.avatar
            name: tile.name
            Accessible.ignored: true
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2

            Label {
                objectName: "groupName"
                Layout.fillWidth: true
                text: tile.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: ThemeExtensions.textPrimary
                font.pixelSize: Math.round(ThemeExtensions.fontSizeLarge)
                Accessible.ignored: true
            }

            Label {
                objectName: "groupMemberCount"
                Layout.fillWidth: true
                text: tile.memberCountText
                textFormat: Text.PlainText
                color: ThemeExtensions.textTertiary
                font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                Accessible.ignored: true
            }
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

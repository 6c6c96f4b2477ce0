import QtQuick
import QtQuick.Controls.Basic
import Brevant

// The chosen users of a member picker, 80 high, scrolling sideways: each the
// 44 px avatar with a red badge holding a white cross at its top-right
// corner, which emits `unchoose` with the user's id, and the nickname below,
// cut within `nameWidth`.
ListView {
    id: strip

    property real nameWidth: 64
    property int namePixelSize: Math.round(ThemeExtensions.fontSizeSmall)

    signal unchoose(string id)

    implicitHeight: 80
    orientation: ListView.Horizontal
    clip: true
    spacing: 4
    leftMargin: 12
    rightMargin: 12
    boundsBehavior: Flickable.StopAtBounds
    Accessible.role: Accessible.List
    Accessible.name: "已选成员"

    delegate: Item {
        id: chosen

        required property string objectId
        required property string nickname
        required property string avatar

        objectName: "chosenMember_" + objectId
        width: Math.max(56, strip.nameWidth)
        height: strip.height

        AvatarView {
            id: face

            anchors.horizontalCenter: parent.horizontalCenter
            y: 8
            width: 44
            height: 44
            avatar: chosen.avatar
            name: chosen.nickname
        }

        AbstractButton {
            id: badge

            objectName: "chosenMemberRemove"
            // Centred on the avatar's top-right corner, a little inside.
            x: face.x + face.width - width + 4
            y: face.y - 4
            width: 18
            height: 18
            focusPolicy: Qt.TabFocus
            Accessible.role: Accessible.Button
            Accessible.name: "取消选择" + chosen.nickname
            Accessible.onPressAction: strip.unchoose(chosen.objectId)
            onClicked: strip.unchoose(chosen.objectId)
            Keys.onReturnPressed: strip.unchoose(chosen.objectId)
            Keys.onEnterPressed: strip.unchoose(chosen.objectId)

            background: Rectangle {
                radius: width / 2
                color: "#F44336"
                border.width: badge.visualFocus ? 2 : 0
                border.color: ThemeExtensions.primaryColor
            }

            contentItem: AppIcon {
                icon: "M8 8 L16 16 M16 8 L8 16"
                color: "white"
                size: 14
                Accessible.ignored: true
            }
        }

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: face.bottom
            anchors.topMargin: 4
            width: Math.min(implicitWidth, strip.nameWidth)
            text: chosen.nickname
            textFormat: Text.PlainText
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            color: ThemeExtensions.textPrimary
            font.pixelSize: strip.namePixelSize
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import Brevant

// A contact card: the user's avatar and nickname and a chevron. Only a tap is handled.
MessageCardFrame {
    id: card

    // The card's user: {objectId, nickname, avatar, ...}.
    property var user: ({})

    header: "名片"
    title: user && user.nickname ? user.nickname : ""
    onLongPress: null

    // Avatar, nickname and chevron side by side, each centred on the row.
    body: Item {
        width: parent.width
        implicitHeight: Math.max(avatarView.height, nickname.height, chevron.height)

        AvatarView {
            id: avatarView

            y: Math.round((parent.height - height) / 2)
            implicitWidth: 40
            implicitHeight: 40
            avatar: card.user && card.user.avatar ? card.user.avatar : ""
            name: card.title
        }

        Label {
            id: nickname

            objectName: "contactNickname"
            anchors.left: avatarView.right
            anchors.leftMargin: 12
            anchors.right: chevron.left
            anchors.rightMargin: 12
            y: Math.round((parent.height - height) / 2)
            text: card.title
            elide: Text.ElideRight
            color: ThemeExtensions.textPrimary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
        }

        AppIcon {
            id: chevron

            anchors.right: parent.right
            y: Math.round((parent.height - height) / 2)
            icon: "chevronRight"
            size: 18
            color: "#9E9E9E"
        }
    }
}

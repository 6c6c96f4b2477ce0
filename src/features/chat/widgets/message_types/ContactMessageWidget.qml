import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// A contact card: the user's avatar and nickname and a chevron. Only a tap is handled.
MessageCardFrame {
    id: card

    // The card's user: {objectId, nickname, avatar, ...}.
    property var user: ({})

    header: "名片"
    title: user && user.nickname ? user.nickname : ""
    onLongPress: null

    body: RowLayout {
        width: parent.width
        spacing: 12

        AvatarView {
            implicitWidth: 40
            implicitHeight: 40
            avatar: card.user && card.user.avatar ? card.user.avatar : ""
            name: card.title
        }

        Label {
            objectName: "contactNickname"
            Layout.fillWidth: true
            text: card.title
            elide: Text.ElideRight
            color: ThemeExtensions.textPrimary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
        }

        AppIcon {
            icon: "chevronRight"
            size: 18
            color: "#9E9E9E"
        }
    }
}

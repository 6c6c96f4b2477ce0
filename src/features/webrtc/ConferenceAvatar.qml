import QtQuick
import QtQuick.Controls.Basic
import Brevant

// A participant's round avatar of `radius`: the picture of `avatar`, covering
// the circle, or the name's placeholder letter on a filled circle when there
// is no picture or it cannot be loaded.
Item {
    id: avatarView

    property real radius: 20
    // A server path or URL; empty: no picture.
    property string avatar
    // The name shown for the participant.
    property string name

    width: radius * 2
    height: radius * 2
    Accessible.ignored: true

    Loader {
        anchors.fill: parent
        sourceComponent: avatarView.avatar.length > 0 ? picture : placeholder
    }

    Component {
        id: picture

        MImage {
            mode: MImage.Network
            url: avatarView.avatar
            imageWidth: avatarView.width
            imageHeight: avatarView.height
            fit: Image.PreserveAspectCrop
            cache: true
            borderRadius: avatarView.radius
            errorWidget: placeholder
        }
    }

    Component {
        id: placeholder

        Rectangle {
            objectName: "conferenceAvatarPlaceholder"
            width: avatarView.width
            height: avatarView.height
            radius: avatarView.radius
            color: "#5B6B7F"

            Label {
                anchors.centerIn: parent
                text: ImageSources.avatarPlaceholderText(avatarView.name)
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: Math.max(1, Math.round(avatarView.radius * 0.8))
                Accessible.ignored: true
            }
        }
    }
}

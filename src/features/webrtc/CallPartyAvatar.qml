import QtQuick
import QtQuick.Controls.Basic
import Brevant

// The other party of a call in a circle: the picture of `avatar` (a server
// path or a URL), cached and cropped, when there is one; else, and when the
// picture fails, the name's placeholder letter in bold.
Item {
    id: avatarView

    // Empty without a picture.
    property string avatar
    property var name: null
    property real letterSize: 44
    property color letterColor: "white"
    property color fillColor: "#616161"

    implicitWidth: 100
    implicitHeight: 100

    Accessible.role: Accessible.Graphic
    Accessible.name: typeof name === "string" ? name : ""

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: avatarView.fillColor
    }

    Component {
        id: placeholderLetter

        Item {
            implicitWidth: avatarView.width
            implicitHeight: avatarView.height

            Label {
                objectName: "avatarLetter"
                anchors.centerIn: parent
                text: ImageSources.avatarPlaceholderText(avatarView.name)
                textFormat: Text.PlainText
                color: avatarView.letterColor
                font.pixelSize: avatarView.letterSize
                font.bold: true
                Accessible.ignored: true
            }
        }
    }

    Loader {
        anchors.fill: parent
        sourceComponent: avatarView.avatar.trim().length > 0 ? picture : placeholderLetter
    }

    Component {
        id: picture

        MImage {
            objectName: "avatarPicture"
            mode: MImage.Network
            url: avatarView.avatar.trim()
            imageWidth: avatarView.width
            imageHeight: avatarView.height
            fit: Image.PreserveAspectCrop
            cache: true
            borderRadius: avatarView.width / 2
            errorWidget: placeholderLetter
        }
    }
}

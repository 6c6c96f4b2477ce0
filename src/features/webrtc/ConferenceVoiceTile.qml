import QtQuick
import QtQuick.Controls.Basic
import Brevant
import "conference_icon_paths.js" as ConferenceIcons

// One person of a voice conference: the avatar with a red microphone mark
// when muted, the name, and "主持人" under it for the host.
Column {
    id: voiceTile

    property string name
    property string avatarName
    property string avatar
    property bool muted
    property bool host

    width: 96
    spacing: 8

    Item {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 76
        height: 76

        ConferenceAvatar {
            radius: 38
            avatar: voiceTile.avatar
            name: voiceTile.avatarName
        }

        Rectangle {
            visible: voiceTile.muted
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            width: 24
            height: 24
            radius: 12
            color: "#F56C6C"

            AppIcon {
                anchors.centerIn: parent
                icon: ConferenceIcons.icon("micOff")
                color: "white"
                size: 14
            }
        }
    }

    Label {
        objectName: "voiceTileName"
        width: 96
        horizontalAlignment: Text.AlignHCenter
        text: voiceTile.name
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: "white"
        font.pixelSize: 14
    }

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        visible: voiceTile.host
        spacing: 4

        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            icon: ConferenceIcons.icon("star")
            color: "#FFC107"
            size: 12
        }

        Label {
            objectName: "hostLabel"
            text: "主持人"
            color: "#FFC107"
            font.pixelSize: 12
        }
    }
}

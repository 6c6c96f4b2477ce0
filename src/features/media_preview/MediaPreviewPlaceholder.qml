import QtQuick
import QtQuick.Controls

// A media-preview child window before the gallery: the page background and
// the window's title in its middle.
Window {
    id: window

    required property color backgroundColor
    required property color textColor

    width: 1000
    height: 700
    visible: true
    title: "媒体预览"
    color: backgroundColor

    Label {
        objectName: "mediaPreviewTitle"
        anchors.centerIn: parent
        text: window.title
        color: window.textColor
        font.pixelSize: 16
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}

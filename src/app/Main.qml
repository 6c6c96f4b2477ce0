import QtQuick
import QtQuick.Controls

// Placeholder root window until the start-up sequence and the root view exist.
ApplicationWindow {
    id: root

    width: 1100
    height: 720
    minimumWidth: 800
    minimumHeight: 560
    visible: true
    title: "Brevant"

    Label {
        anchors.centerIn: parent
        text: "Brevant"
        font.pixelSize: 28
        color: "#303133"
    }
}

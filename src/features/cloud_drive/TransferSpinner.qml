import QtQuick

// A transfer card's small busy spinner: eight dots round a circle, the
// brightest stepping on to the next eight times a second, the others fading
// behind it. It moves in steps rather than at every frame: a list showing a
// few running transfers is then redrawn a few times a second, not sixty.
Item {
    id: spinner

    property color color: "#2196F3"
    property bool running: true
    // The dot lit now, 0 to 7 clockwise from the top.
    property int step: 0

    implicitWidth: 12
    implicitHeight: 12
    Accessible.role: Accessible.Animation

    Timer {
        interval: 125
        repeat: true
        running: spinner.running && spinner.visible
        onTriggered: spinner.step = (spinner.step + 1) % 8
    }

    Repeater {
        model: 8

        Rectangle {
            required property int index
            readonly property real angle: index * Math.PI / 4
            readonly property real orbit: (spinner.width - width) / 2

            width: Math.max(2, spinner.width / 4)
            height: width
            radius: width / 2
            x: orbit + orbit * Math.sin(angle)
            y: orbit - orbit * Math.cos(angle)
            color: spinner.color
            // The lit dot whole; each one behind it an eighth fainter.
            opacity: 1 - ((spinner.step - index + 8) % 8) / 8
        }
    }
}

import QtQuick

// A box whose four corners are each rounded (radius `cornerRadius`) or
// square: a rounded rectangle with a square patch over each square corner.
// A border of `borderWidth` in `borderColor` follows the same outline.
Item {
    id: shape

    property color color
    property color borderColor: "transparent"
    property real borderWidth: 0
    property real cornerRadius: 8
    // Whether each corner is rounded.
    property bool topLeft: true
    property bool topRight: true
    property bool bottomLeft: true
    property bool bottomRight: true

    component Outline: Item {
        id: outline

        property color fill

        Rectangle {
            anchors.fill: parent
            radius: shape.cornerRadius
            color: outline.fill
        }
        Rectangle {
            visible: !shape.topLeft
            width: shape.cornerRadius
            height: shape.cornerRadius
            color: outline.fill
        }
        Rectangle {
            visible: !shape.topRight
            x: parent.width - width
            width: shape.cornerRadius
            height: shape.cornerRadius
            color: outline.fill
        }
        Rectangle {
            visible: !shape.bottomLeft
            y: parent.height - height
            width: shape.cornerRadius
            height: shape.cornerRadius
            color: outline.fill
        }
        Rectangle {
            visible: !shape.bottomRight
            x: parent.width - width
            y: parent.height - height
            width: shape.cornerRadius
            height: shape.cornerRadius
            color: outline.fill
        }
    }

    // The border is the outline drawn larger underneath; own bubbles have none.
    // Hidden rather than unloaded: a recycled row going from another's
    // message to an own one builds nothing.
    Outline {
        anchors.fill: parent
        visible: shape.borderWidth > 0
        fill: shape.borderColor
    }
    Outline {
        anchors.fill: parent
        anchors.margins: shape.borderWidth
        fill: shape.color
    }
}

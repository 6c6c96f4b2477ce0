import QtQuick

// Rounds the corners of a picture that fills its parent, without a mask or
// a layer: a ring whose inner edge is the parent's box with corner radius
// `cornerRadius`, painted in `groundColor` over the corners' outside and a
// few pixels around the box. That colour must be the one the picture stands on.
Rectangle {
    property real cornerRadius: 4
    property color groundColor
    // Thick enough to reach the box's corners: above (√2 − 1) × the radius.
    readonly property real ringWidth: Math.ceil(cornerRadius * 0.5)

    x: -ringWidth
    y: -ringWidth
    width: parent.width + 2 * ringWidth
    height: parent.height + 2 * ringWidth
    radius: cornerRadius + ringWidth
    color: "transparent"
    border.width: ringWidth
    border.color: groundColor
    antialiasing: true
}

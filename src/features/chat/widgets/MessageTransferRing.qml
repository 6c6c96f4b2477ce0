import QtQuick
import Brevant

// A determinate progress ring: `value` (0 to 1) of the circle from the top,
// clockwise, in the primary colour over a faint track.
Canvas {
    id: ring

    property real value
    property real strokeWidth: 2.5
    property color color: ThemeExtensions.primaryColor

    onValueChanged: requestPaint()
    onColorChanged: requestPaint()
    onPaint: {
        const context = getContext("2d");
        context.reset();
        const radius = Math.min(width, height) / 2 - strokeWidth / 2;
        context.lineWidth = strokeWidth;
        context.strokeStyle = Qt.rgba(1, 1, 1, 0.25);
        context.beginPath();
        context.arc(width / 2, height / 2, radius, 0, 2 * Math.PI);
        context.stroke();
        context.strokeStyle = ring.color;
        context.beginPath();
        context.arc(width / 2, height / 2, radius, -Math.PI / 2,
                    -Math.PI / 2 + 2 * Math.PI * Math.max(0, Math.min(1, value)));
        context.stroke();
    }
}

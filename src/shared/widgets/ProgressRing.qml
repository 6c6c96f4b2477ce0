import QtQuick

// The kit's busy spinner: a three-quarter ring turning once a second, white
// 20 × 20 with a stroke of 2 unless told otherwise.
Canvas {
    id: ring

    property color color: "#FFFFFF"
    property real strokeWidth: 2
    // One full turn.
    property int turnDuration: 1000

    implicitWidth: 20
    implicitHeight: 20

    onColorChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d");
        ctx.reset();
        const radius = (Math.min(width, height) - strokeWidth) / 2;
        ctx.strokeStyle = color;
        ctx.lineWidth = strokeWidth;
        ctx.lineCap = "round";
        ctx.beginPath();
        ctx.arc(width / 2, height / 2, radius, 0, Math.PI * 1.5);
        ctx.stroke();
    }

    RotationAnimator on rotation {
        from: 0
        to: 360
        duration: ring.turnDuration
        loops: Animation.Infinite
        running: ring.visible
    }
}

import QtQuick

// A line icon of the kit, drawn in `color` at `size`: one of the names
// below, or any SVG path data on a 24-unit grid drawn with 2-unit strokes.
Canvas {
    id: glyph

    property string icon
    property color color: "#909399"
    property real size: 24

    readonly property var paths: ({
            "chevronRight": "M9 6 L15 12 L9 18",
            "search": "M17 11 A6 6 0 1 1 5 11 A6 6 0 1 1 17 11 M15.5 15.5 L20 20",
            "clear": "M6 6 L18 18 M18 6 L6 18",
            "eye": "M2 12 C5 6 19 6 22 12 C19 18 5 18 2 12 Z M15 12 A3 3 0 1 1 9 12 A3 3 0 1 1 15 12",
            "eyeOff": "M2 12 C5 6 19 6 22 12 C19 18 5 18 2 12 Z M15 12 A3 3 0 1 1 9 12 A3 3 0 1 1 15 12 M4 4 L20 20",
            "checkCircle": "M22 12 A10 10 0 1 1 2 12 A10 10 0 1 1 22 12 M7 12 L10.5 15.5 L17 9",
            "imageNotSupported": "M5 4 H19 A1 1 0 0 1 20 5 V19 A1 1 0 0 1 19 20 H5 A1 1 0 0 1 4 19 V5 A1 1 0 0 1 5 4 Z M4 16 L9 11 L13 15 L15 13 L20 18 M3 3 L21 21"
        })
    readonly property string pathData: paths[icon] !== undefined ? paths[icon] : icon

    implicitWidth: size
    implicitHeight: size

    onPathDataChanged: requestPaint()
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d");
        ctx.reset();
        if (pathData.length === 0)
            return;
        ctx.scale(width / 24, height / 24);
        ctx.strokeStyle = color;
        ctx.lineWidth = 2;
        ctx.lineCap = "round";
        ctx.lineJoin = "round";
        ctx.path = pathData;
        ctx.stroke();
    }
}

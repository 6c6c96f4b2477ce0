import QtQuick
import "app_icon_paths.js" as AppIconPaths

// A line icon of the kit, drawn in `color` at `size`: one of the names
// in app_icon_paths.js, or any SVG path data on a 24-unit grid drawn with 2-unit strokes.
Canvas {
    id: glyph

    property string icon
    property color color: "#909399"
    property real size: 24

    readonly property string pathData: AppIconPaths.paths[icon] !== undefined ? AppIconPaths.paths[icon] : icon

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

import QtQuick
import Brevant

// The music view's record: its body, sheen, grooves and label, painted once
// for a size and then only turned as one picture.
Canvas {
    id: vinyl

    // Its size over the full 220 pixels.
    property real recordScale: 1
    // Borders stay at least 1 pixel wide on a small record.
    property real borderWidth: 1
    // The music view's state, which works out the shadows' gradients.
    required property MusicPreviewState musicState
    readonly property color labelColor: ThemeExtensions.primaryColor

    // The drop shadows reach outside the record.
    readonly property real shadowMargin: 46 * recordScale
    x: -shadowMargin
    y: -shadowMargin
    width: parent ? parent.width + 2 * shadowMargin : 0
    height: parent ? parent.height + 2 * shadowMargin : 0

    onWidthChanged: requestPaint()
    onBorderWidthChanged: requestPaint()
    onLabelColorChanged: requestPaint()

    function circle(ctx, cx, cy, radius) {
        ctx.beginPath();
        ctx.arc(cx, cy, radius, 0, 2 * Math.PI);
        ctx.closePath();
    }

    function radial(ctx, cx, cy, radius, inner, outer) {
        const gradient = ctx.createRadialGradient(cx, cy, 0, cx, cy, radius);
        gradient.addColorStop(0, inner);
        gradient.addColorStop(1, outer);
        return gradient;
    }

    // A soft shadow of a disc of `radius` (its spread included), drawn as a
    // radial gradient of `colour` at `alpha` fading out past the disc's edge.
    function shadow(ctx, cx, cy, radius, blur, colour, alpha) {
        const reach = musicState.shadowReach(radius, blur);
        if (reach <= 0)
            return;
        const gradient = ctx.createRadialGradient(cx, cy, 0, cx, cy, reach);
        for (const stop of musicState.shadowProfile(radius, blur))
            gradient.addColorStop(stop.x, Qt.rgba(colour.r, colour.g, colour.b, alpha * stop.y));
        circle(ctx, cx, cy, reach);
        ctx.fillStyle = gradient;
        ctx.fill();
    }

    function groove(ctx, cx, cy, diameter, inner, outer, border) {
        const r = diameter / 2;
        circle(ctx, cx, cy, r);
        ctx.fillStyle = radial(ctx, cx, cy, 0.9 * r, inner, outer);
        ctx.fill();
        ctx.lineWidth = border;
        ctx.strokeStyle = Qt.rgba(0x61 / 255, 0x61 / 255, 0x61 / 255, 40 / 255);
        ctx.stroke();
    }

    onPaint: {
        const ctx = getContext("2d");
        ctx.reset();
        const s = recordScale;
        const size = 220 * s;
        const cx = width / 2;
        const cy = height / 2;
        const border = borderWidth;

        // Body over its two shadows: the grey one drawn first, under the black.
        shadow(ctx, cx, cy, size / 2 - 5 * s, 30 * s, Qt.rgba(0x42 / 255, 0x42 / 255, 0x42 / 255, 1), 50 / 255);
        shadow(ctx, cx, cy + 8 * s, size / 2 + 8 * s, 20 * s, Qt.rgba(0, 0, 0, 1), 180 / 255);
        circle(ctx, cx, cy, size / 2);
        ctx.fillStyle = radial(ctx, cx, cy, 0.95 * size / 2, "#303030", "#000000");
        ctx.fill();

        // Sheen: a sweep over the full turn.
        const sheen = ctx.createConicalGradient(cx, cy, 0);
        sheen.addColorStop(0, Qt.rgba(0x61 / 255, 0x61 / 255, 0x61 / 255, 30 / 255));
        sheen.addColorStop(0.25, "transparent");
        sheen.addColorStop(0.5, Qt.rgba(0x75 / 255, 0x75 / 255, 0x75 / 255, 20 / 255));
        sheen.addColorStop(0.75, "transparent");
        sheen.addColorStop(1, Qt.rgba(0x61 / 255, 0x61 / 255, 0x61 / 255, 30 / 255));
        circle(ctx, cx, cy, 105 * s);
        ctx.fillStyle = sheen;
        ctx.fill();

        const darkGrey = Qt.rgba(0, 0, 0, 0.87);
        groove(ctx, cx, cy, 190 * s, "#303030", "#000000", border);
        groove(ctx, cx, cy, 170 * s, "#424242", darkGrey, border);
        groove(ctx, cx, cy, 150 * s, "#303030", "#000000", border);
        groove(ctx, cx, cy, 130 * s, "#424242", darkGrey, border);

        // Label, lit from its upper left, over its shadow.
        const labelRadius = 55 * s;
        shadow(ctx, cx, cy, labelRadius + 1 * s, 5 * s, Qt.rgba(0, 0, 0, 1), 100 / 255);
        const lx = cx - 0.3 * labelRadius;
        const ly = cy - 0.3 * labelRadius;
        const label = ctx.createRadialGradient(lx, ly, 0, lx, ly, 0.8 * 2 * labelRadius);
        label.addColorStop(0, labelColor);
        label.addColorStop(1, Qt.rgba(labelColor.r, labelColor.g, labelColor.b, 0.2));
        circle(ctx, cx, cy, labelRadius);
        ctx.fillStyle = label;
        ctx.fill();

        // Rim of the label.
        circle(ctx, cx, cy, 50 * s);
        ctx.lineWidth = border;
        ctx.strokeStyle = Qt.rgba(1, 1, 1, 30 / 255);
        ctx.stroke();
    }
}

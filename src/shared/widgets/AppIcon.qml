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
            "imageNotSupported": "M5 4 H19 A1 1 0 0 1 20 5 V19 A1 1 0 0 1 19 20 H5 A1 1 0 0 1 4 19 V5 A1 1 0 0 1 5 4 Z M4 16 L9 11 L13 15 L15 13 L20 18 M3 3 L21 21",
            "addCircleOutline": "M22 12 A10 10 0 1 1 2 12 A10 10 0 1 1 22 12 M12 7 L12 17 M7 12 L17 12",
            "personOutline": "M16 7.5 A4 4 0 1 1 8 7.5 A4 4 0 1 1 16 7.5 M4 20.5 C4 16.5 7.5 14.5 12 14.5 C16.5 14.5 20 16.5 20 20.5 Z",
            "personAdd": "M14 8 A4 4 0 1 1 6 8 A4 4 0 1 1 14 8 M2 20.5 C2 16.5 5.5 14.5 10 14.5 C14.5 14.5 18 16.5 18 20.5 Z M20 6 L20 12 M17 9 L23 9",
            "groupAdd": "M11 8 A3.5 3.5 0 1 1 4 8 A3.5 3.5 0 1 1 11 8 M1 20 C1 16.5 4 14.5 7.5 14.5 C11 14.5 14 16.5 14 20 Z M13.5 4.7 A3.5 3.5 0 0 1 13.5 11.3 M16 14.8 C18 15.5 19 17.5 19 20 M20 3 L20 9 M17 6 L23 6",
            "qrScanner": "M3 8 V3 H8 M16 3 H21 V8 M21 16 V21 H16 M8 21 H3 V16 M6 12 H18",
            "searchOff": "M17 11 A6 6 0 1 1 5 11 A6 6 0 1 1 17 11 M15.5 15.5 L20 20 M8.5 8.5 L13.5 13.5 M13.5 8.5 L8.5 13.5",
            "errorOutline": "M22 12 A10 10 0 1 1 2 12 A10 10 0 1 1 22 12 M12 7 L12 13 M12 16.5 L12 17",
            "lock": "M5 11 H19 V21 H5 Z M8 11 V7.5 A4 4 0 0 1 16 7.5 V11",
            "devices": "M2 5 H15 V15 H2 Z M5.5 19 H11.5 M8.5 15 V19 M17.5 8 H22 V19 H17.5 Z",
            "cloudOff": "M7 19 H17 A4 4 0 0 0 17.5 11 A6 6 0 0 0 6 10.5 A4.25 4.25 0 0 0 7 19 Z M3 3 L21 21",
            "refresh": "M19 12 A7 7 0 1 1 16.9 7 M17 3 V7.2 H12.8",
            "chatBubbleOutline": "M4 4 H20 V16 H8 L4 20 Z",
            "campaign": "M3 10 H7 L15 5 V19 L7 14 H3 Z M7 14 L8.5 20 M18 9 A4 4 0 0 1 18 15",
            "pushPin": "M9 3 H15 M10 3 V10 L7 14 H17 L14 10 V3 M12 14 V21",
            "mic": "M15 11 A3 3 0 0 1 9 11 V6 A3 3 0 0 1 15 6 Z M5.5 11 A6.5 6.5 0 0 0 18.5 11 M12 17.5 V21",
            "close": "M6 6 L18 18 M18 6 L6 18",
            "moreVert": "M12 5 L12 5.5 M12 12 L12 12.5 M12 19 L12 19.5",
            "videocam": "M3 7 H15 V17 H3 Z M15 10.5 L21 7 V17 L15 13.5",
            "forward": "M14 5 L21 12 L14 19 M21 12 H10 C6 12 3 15 3 19",
            "merge": "M4 4 H10 V10 H4 Z M4 14 H10 V20 H4 Z M10 7 H14 V17 H10 M14 12 H20 M17 9 L20 12 L17 15",
            "delete": "M4 6 H20 M9 6 V4 H15 V6 M6 6 L7 20 H17 L18 6 M10 10 V16 M14 10 V16",
            "arrowDown": "M12 4 V20 M6 14 L12 20 L18 14",
            "pushPinFilled": "M9 3 H15 M10 3 V10 L7 14 H17 L14 10 V3 Z M12 14 V21",
            "deleteForever": "M4 6 H20 M9 6 V3 H15 V6 M6 6 L7 21 H17 L18 6 M10 11 L14 15 M14 11 L10 15",
            "phoneInTalk": "M5 3 H9 L11 8 L8.5 9.5 C9.5 11.5 12.5 14.5 14.5 15.5 L16 13 L21 15 V19 C21 20 20 21 19 21 C10 21 3 14 3 5 C3 4 4 3 5 3 Z M15 3 A6 6 0 0 1 21 9 M15 7 A2 2 0 0 1 17 9",
            "insertDriveFile": "M6 2 H14 L20 8 V22 H6 Z M14 2 V8 H20",
            "notificationsOutlined": "M18 16 V11 A6 6 0 0 0 6 11 V16 L4 18 H20 Z M10 21 H14 M12 3 V5",
            "notificationsOff": "M18 16 V11 A6 6 0 0 0 6 11 V16 L4 18 H20 Z M10 21 H14 M12 3 V5 M3 3 L21 21",
            "markEmailRead": "M3 6 H21 V13 M3 6 V18 H12 M3 6 L12 12.5 L21 6 M14 17 L16.5 19.5 L21 15",
            "attachFile": "M16.5 6.5 V16 A4.5 4.5 0 0 1 7.5 16 V5.5 A3 3 0 0 1 13.5 5.5 V15.5 A1.5 1.5 0 0 1 10.5 15.5 V7",
            "people": "M12 8 A3.5 3.5 0 1 1 5 8 A3.5 3.5 0 1 1 12 8 M2 20 C2 16.5 5 14.5 8.5 14.5 C12 14.5 15 16.5 15 20 Z M14.5 4.7 A3.5 3.5 0 0 1 14.5 11.3 M17 14.8 C19 15.5 20 17.5 20 20",
            "business": "M3 21 H21 M5 21 V4 H13 V21 M13 9 H19 V21 M8 8 H10 M8 12 H10 M8 16 H10 M16 13 H16.5 M16 17 H16.5",
            "doneAll": "M2 12.5 L6.5 17 L15 8 M11.5 15.5 L13 17 L22 8",
            "removeCircleOutline": "M22 12 A10 10 0 1 1 2 12 A10 10 0 1 1 22 12 M7 12 L17 12",
            "add": "M12 5 L12 19 M5 12 L19 12"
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

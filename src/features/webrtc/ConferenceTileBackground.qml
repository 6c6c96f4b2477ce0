import QtQuick

// A conference tile's rounded background, drawn only where its picture
// leaves room: with no picture the whole tile; with a picture narrower than
// the tile the bars left and right of it, with a wider one the bars above
// and below. Each bar reaches twice the radius under the picture, so that
// its own inner corners hide there and only the tile's outer corners show
// round, as a whole background would. A picture that fills the tile leaves
// nothing to draw.
Item {
    id: background

    // The part of this item the picture covers; empty while none shows.
    property rect picture: Qt.rect(0, 0, 0, 0)
    property color color: "#1C1C1E"
    property real radius: 12

    readonly property bool hasPicture: picture.width > 0 && picture.height > 0
    // The bars stand left and right of a picture that leaves room at its sides.
    readonly property bool sideBars: picture.x >= 1 || picture.x + picture.width <= width - 1
    readonly property real overlap: 2 * radius

    Rectangle {
        objectName: "tileBackgroundFirst"
        x: 0
        y: 0
        width: !background.hasPicture ? background.width
               : background.sideBars ? Math.min(background.width, background.picture.x + background.overlap)
               : background.width
        height: !background.hasPicture ? background.height
                : background.sideBars ? background.height
                : Math.min(background.height, background.picture.y + background.overlap)
        visible: !background.hasPicture || (background.sideBars ? background.picture.x >= 1
                                                                 : background.picture.y >= 1)
        radius: background.radius
        color: background.color
    }

    Rectangle {
        objectName: "tileBackgroundSecond"
        readonly property real pictureEnd: background.sideBars
                                           ? background.picture.x + background.picture.width
                                           : background.picture.y + background.picture.height

        x: background.sideBars ? Math.max(0, pictureEnd - background.overlap) : 0
        y: background.sideBars ? 0 : Math.max(0, pictureEnd - background.overlap)
        width: background.sideBars ? background.width - x : background.width
        height: background.sideBars ? background.height : background.height - y
        visible: background.hasPicture && (background.sideBars ? pictureEnd <= background.width - 1
                                                                : pictureEnd <= background.height - 1)
        radius: background.radius
        color: background.color
    }
}

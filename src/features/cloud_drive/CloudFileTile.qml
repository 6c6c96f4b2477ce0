import QtQuick
import QtQuick.Controls.Basic
import Brevant

// One entry of the grid layout: a square picture box (image or video
// thumbnail under its veil, else the type's icon) over a 40-high label,
// with a check badge while selected.
// Tiles sit in the grid's rows and are reused with them: a tile shows
// whatever entry its row hands it, and is a bare Control with plain
// children: no button machinery, no deferred background or content.
Control {
    id: tile

    // The entry shown: a map of the shown entries' roles and its index
    // among them; undefined leaves the tile empty.
    property var entry
    readonly property int entryIndex: entry ? entry.index : -1
    readonly property string objectId: entry ? entry.objectId : ""
    readonly property string name: entry ? entry.name : ""
    readonly property string tileImage: entry ? entry.tileImage : ""
    readonly property bool isFolder: entry ? entry.isFolder : false
    readonly property bool isVideo: entry ? entry.isVideo : false
    readonly property bool isStarred: entry ? entry.isStarred : false
    readonly property bool selected: entry ? entry.selected : false
    readonly property string iconName: entry ? entry.iconName : ""
    readonly property color iconColor: entry ? entry.iconColor : "transparent"
    readonly property string typeName: entry ? entry.typeName : ""
    readonly property string type: entry ? entry.type : ""

    signal tapped(int entryIndex)
    signal selectToggled(string objectId)
    // A long press, a secondary click or the menu key: the entry's action sheet.
    signal menuRequested(string objectId)

    objectName: "fileTile"
    padding: 0
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.ListItem
    Accessible.name: name + "，" + typeName
    Accessible.onPressAction: tile.tapped(tile.entryIndex)
    Accessible.onToggleAction: tile.selectToggled(tile.objectId)

    // The keyboard: Enter or Space opens (or toggles while selecting), Ctrl+Space toggles.
    Keys.onReturnPressed: tile.tapped(tile.entryIndex)
    Keys.onSpacePressed: event => {
        if (event.modifiers & Qt.ControlModifier)
            tile.selectToggled(tile.objectId);
        else
            tile.tapped(tile.entryIndex);
    }
    // The pointer: a click opens (or toggles while selecting), Ctrl+click
    // toggles. The content lies above it, so that the check box takes its own clicks.
    Keys.onMenuPressed: tile.menuRequested(tile.objectId)
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressAndHold: tile.menuRequested(tile.objectId)
        onClicked: mouse => {
            tile.forceActiveFocus();
            if (mouse.button === Qt.RightButton)
                tile.menuRequested(tile.objectId);
            else if (mouse.modifiers & Qt.ControlModifier)
                tile.selectToggled(tile.objectId);
            else
                tile.tapped(tile.entryIndex);
        }
    }

    implicitWidth: 90
    implicitHeight: box.height + 40

    // The keyboard focus's ground.
    Rectangle {
        anchors.fill: parent
        visible: tile.visualFocus
        color: ThemeExtensions.dividerColor
        radius: 4
    }

    // Plain positions, no layouts: tiles are shown anew as the grid scrolls.
    Rectangle {
        id: box

        width: parent.width
        height: width
        radius: 4
        // The surface under a tenth of the primary colour; a video's thumbnail covers it.
        color: tile.isVideo && tile.tileImage !== ""
               ? ThemeExtensions.surfaceColor
               : Qt.tint(ThemeExtensions.surfaceColor, Qt.rgba(ThemeExtensions.primaryColor.r,
                                                               ThemeExtensions.primaryColor.g,
                                                               ThemeExtensions.primaryColor.b, 26 / 255))
        border.color: Qt.rgba(0, 0, 0, 13 / 255)

        // Images draw even without an address (the black box); videos only with a thumbnail, under their veil.
        // What a tile does not show is not made.
        Loader {
            anchors.fill: parent
            active: tile.type === "image" || (tile.isVideo && tile.tileImage !== "")
            sourceComponent: Item {
                ImageView {
                    objectName: "fileThumbnail"
                    anchors.fill: parent
                    thumbnail: tile.tileImage
                }

                Rectangle {
                    anchors.fill: parent
                    visible: tile.isVideo
                    color: Qt.rgba(0, 0, 0, 0.38)

                    CloudFileIcon {
                        anchors.centerIn: parent
                        name: "play_circle_fill"
                        size: 40
                        color: "white"
                    }
                }

                // The box's rounded corners over the picture and the veil, without a mask.
                CloudPictureCorners {
                    cornerRadius: 4
                    groundColor: tile.visualFocus ? Qt.tint(ThemeExtensions.surfaceColor, ThemeExtensions.dividerColor)
                                            : ThemeExtensions.surfaceColor
                }
            }
        }

        CloudFileIcon {
            anchors.centerIn: parent
            visible: tile.type !== "image" && !(tile.isVideo && tile.tileImage !== "")
            name: tile.iconName
            size: 40
            color: tile.isFolder ? ThemeExtensions.primaryColor : tile.iconColor
        }
    }

    // The star (when starred) and the name, centred together under the box.
    Item {
        id: caption

        readonly property real starWidth: tile.isStarred ? 12 + 2 : 0

        x: 8
        y: box.height
        width: parent.width - 16
        height: 40

        Loader {
            active: tile.isStarred
            visible: active
            x: nameLabel.x - caption.starWidth
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: CloudFileIcon {
                name: "star"
                size: 12
                color: "#FFC107"
            }
        }

        Label {
            id: nameLabel

            x: caption.starWidth + (caption.width - caption.starWidth - width) / 2
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, caption.width - caption.starWidth)
            text: tile.name
            textFormat: Text.PlainText
            color: ThemeExtensions.textPrimary
            font.pixelSize: ThemeExtensions.fontSizeSmall
            horizontalAlignment: Text.AlignHCenter
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
        }
    }

    Loader {
        active: tile.selected
        x: tile.width - 24 - 12
        y: 12
        sourceComponent: Rectangle {
            width: 24
            height: 24
            radius: 12
            color: ThemeExtensions.primaryColor

            CloudFileIcon {
                anchors.centerIn: parent
                name: "check"
                size: 16
                color: "white"
            }
        }
    }
}

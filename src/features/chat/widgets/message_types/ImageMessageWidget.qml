import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Brevant

// An image message's picture: the local file of a picture sent from this
// device, else the server picture, thumbnail first when the message has one.
// Its box takes the picture's aspect once the picture has been decoded once
// in this process, so a rebuilt row keeps its height; the picture is decoded
// no larger than the box on this screen.
AbstractButton {
    id: view

    property string path
    property string url
    property string thumbnail
    // The encoded picture in memory; kept with the view, the image draws from the path or the URL.
    property var bytes: null
    // function(): opens the gallery at this message.
    property var onTap: null
    // function(point): the media menu, at the press in the window.
    property var onLongPress: null
    // The largest box the row allows; Infinity when it does not bound it.
    property real maxWidth: Infinity
    property real maxHeight: Infinity

    readonly property string cacheKey: ImageMessageSizes.cacheKey(path, url, thumbnail)
    // Moves when a new size is recorded under the key.
    property int sizeRevision: 0
    readonly property var displaySize: {
        view.sizeRevision;
        return ImageMessageSizes.displaySize(cacheKey, maxWidth, maxHeight);
    }
    readonly property bool hasDisplaySize: displaySize !== undefined

    function activate() {
        if (typeof view.onTap === "function")
            view.onTap();
    }

    implicitWidth: hasDisplaySize ? displaySize.width : Math.min(600, Math.max(80, picture.implicitWidth))
    implicitHeight: hasDisplaySize ? displaySize.height : Math.min(300, Math.max(80, picture.implicitHeight))
    padding: 0
    focusPolicy: Qt.TabFocus
    Accessible.role: Accessible.Button
    Accessible.name: "图片"
    Accessible.onPressAction: activate()
    onClicked: activate()
    onPressAndHold: {
        if (typeof view.onLongPress === "function")
            view.onLongPress(view.mapToItem(null, view.pressX, view.pressY));
    }

    Connections {
        target: ImageMessageSizes

        function onSizeRecorded(key) {
            // Laid out again after the current frame, while the view still stands.
            if (key === view.cacheKey)
                Qt.callLater(() => view.sizeRevision++);
        }
    }

    contentItem: MImage {
        id: picture

        objectName: "imagePicture"
        mode: ImageMessageSizes.usesProgressive(view.path, view.url, view.thumbnail) ? MImage.Progressive
                                                                                        : MImage.WithFallback
        path: view.path
        url: view.url
        thumbnail: view.thumbnail
        bytes: view.bytes
        imageWidth: view.hasDisplaySize ? view.displaySize.width : NaN
        imageHeight: view.hasDisplaySize ? view.displaySize.height : NaN
        borderRadius: 8
        sourceSize: view.hasDisplaySize ? Qt.size(Math.ceil(view.displaySize.width * Screen.devicePixelRatio),
                                                  Math.ceil(view.displaySize.height * Screen.devicePixelRatio))
                                        : Qt.size(Math.ceil(600 * Screen.devicePixelRatio),
                                                  Math.ceil(300 * Screen.devicePixelRatio))
        loadedCallback: size => ImageMessageSizes.recordLoaded(view.cacheKey, size.width, size.height)
    }

    background: Rectangle {
        radius: 8
        color: "transparent"
        border.width: view.visualFocus ? 2 : 0
        border.color: ThemeExtensions.primaryColor
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Brevant

// One picture of the gallery, zoomable: the user's own local copy or the
// server picture (its thumbnail first), fitted and centred at zoom 1, zoomed
// from 1 to 10 by pinching, the wheel or a double tap (which goes to 2 around
// the pointer, and back to 1 from any zoom above 1). At zoom 1 it leaves
// drags to the pages around it (a horizontal pager, a vertical slide
// container); zoomed, drags pan. Every tap is reported through `tap`, also
// with the gestures off.
Item {
    id: view

    property bool preferLocalFile: false
    property string localPath
    property string url
    property string thumbnail
    // Zoom, pan and double tap; off, the picture takes no pointer input.
    property bool enableGestures: true

    // The current zoom over the fitted picture.
    readonly property real zoom: zoomer.zoom
    readonly property bool zoomed: zoomer.zoom > 1.0001

    signal tap

    // Zoom limits; a pinch may overshoot to the outer ones and springs back.
    readonly property real minimumZoom: 1.0
    readonly property real maximumZoom: 10.0
    readonly property real lowerBounce: 0.9
    readonly property real upperBounce: 11.0
    readonly property real doubleTapZoom: 2.0

    // The picture's own size, for fitting; the view's box until it is known.
    readonly property size pictureSize: fitted.pictureSize.width > 0 ? fitted.pictureSize : Qt.size(width, height)
    readonly property real devicePixelRatio: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
    readonly property bool sized: width > 0 && height > 0
    property bool firstFrameShown: false
    readonly property bool loading: preview.shownSource.toString() !== ""
                                    && (!sized || fitted.status === CachedImage.Loading
                                        || fitted.status === CachedImage.Null)
    readonly property bool failed: preview.shownSource.toString() === "" || fitted.status === CachedImage.Error

    Accessible.role: Accessible.Graphic
    Accessible.name: "图片预览"

    ImagePreviewState {
        id: preview

        preferLocalFile: view.preferLocalFile
        localPath: view.localPath
        url: view.url
        thumbnail: view.thumbnail
        decodeBox: Qt.size(Math.ceil(view.width * view.devicePixelRatio),
                           Math.ceil(view.height * view.devicePixelRatio))
    }

    Connections {
        target: view.Window.window
        enabled: !view.firstFrameShown

        function onFrameSwapped() {
            view.firstFrameShown = true;
            preview.firstFrameShown();
        }
    }

    // A new picture starts at zoom 1.
    Connections {
        target: preview

        function onImageSourceChanged() {
            zoomer.reset();
            whole.keep = false;
        }
    }

    QtObject {
        id: zoomer

        property real zoom: 1.0
        // The fitted picture at zoom 1, in the view's pixels.
        readonly property rect fit: fitRect(view.pictureSize, view.width, view.height)

        function fitRect(picture, width, height) {
            if (picture.width <= 0 || picture.height <= 0 || width <= 0 || height <= 0)
                return Qt.rect(0, 0, width, height);
            const scale = Math.min(width / picture.width, height / picture.height);
            const w = picture.width * scale;
            const h = picture.height * scale;
            return Qt.rect((width - w) / 2, (height - h) / 2, w, h);
        }

        // Zooms to `target`, keeping the picture's point under `at` (view pixels) in place.
        function zoomTo(target, at) {
            const oldWidth = fit.width * zoom;
            const oldHeight = fit.height * zoom;
            const u = (flick.contentX + at.x - pictureBox.x) / oldWidth;
            const v = (flick.contentY + at.y - pictureBox.y) / oldHeight;
            zoom = target;
            const newWidth = fit.width * target;
            const newHeight = fit.height * target;
            const contentWidth = Math.max(view.width, newWidth);
            const contentHeight = Math.max(view.height, newHeight);
            const left = (contentWidth - newWidth) / 2;
            const top = (contentHeight - newHeight) / 2;
            flick.contentX = clamp(u * newWidth + left - at.x, 0, contentWidth - view.width);
            flick.contentY = clamp(v * newHeight + top - at.y, 0, contentHeight - view.height);
        }

        function clamp(value, low, high) {
            return Math.max(low, Math.min(high, value));
        }

        function reset() {
            zoomAnimation.stop();
            bounceBack.stop();
            zoom = 1.0;
            flick.contentX = 0;
            flick.contentY = 0;
        }
    }

    // Double tap and the spring back after a pinch: the zoom runs through
    // `animated`, around `anchor`.
    QtObject {
        id: animatedZoom

        property real value: 1.0
        property point anchor: Qt.point(0, 0)

        onValueChanged: {
            if (zoomAnimation.running || bounceBack.running)
                zoomer.zoomTo(value, anchor);
        }
    }

    NumberAnimation {
        id: zoomAnimation

        target: animatedZoom
        property: "value"
        duration: 200
        easing.type: Easing.OutCubic
    }

    NumberAnimation {
        id: bounceBack

        target: animatedZoom
        property: "value"
        duration: 150
        easing.type: Easing.OutQuad
    }

    function animateZoom(animation, target, at) {
        zoomAnimation.stop();
        bounceBack.stop();
        animatedZoom.anchor = at;
        animation.from = zoomer.zoom;
        animation.to = target;
        animatedZoom.value = zoomer.zoom;
        animation.start();
    }

    // Double tap: back to 1 from any zoom above it, else to 2, around where the pointer went down.
    function toggleZoomAt(at) {
        animateZoom(zoomAnimation, zoomer.zoom > view.minimumZoom ? view.minimumZoom : view.doubleTapZoom, at);
    }

    Flickable {
        id: flick

        objectName: "imagePreviewFlickable"
        anchors.fill: parent
        clip: true
        // At zoom 1 drags are left to the pages around the view.
        interactive: view.enableGestures && view.zoomed
        enabled: view.enableGestures
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: Math.max(view.width, zoomer.fit.width * zoomer.zoom)
        contentHeight: Math.max(view.height, zoomer.fit.height * zoomer.zoom)

        Item {
            id: contentBox

            width: flick.contentWidth
            height: flick.contentHeight

            Item {
                id: pictureBox

                x: (contentBox.width - width) / 2
                y: (contentBox.height - height) / 2
                width: zoomer.fit.width * zoomer.zoom
                height: zoomer.fit.height * zoomer.zoom

                // The picture decoded for the view's box.
                CachedImage {
                    id: fitted

                    objectName: "imagePreviewPicture"
                    anchors.fill: parent
                    source: view.sized ? preview.shownSource : ""
                    sourceSize: preview.decodeBox
                    maxDiskAge: preview.maxDiskAge
                    fillMode: Image.Stretch
                    visible: status === CachedImage.Ready
                }

                // Its whole resolution, once the zoom shows more than the fitted decode holds.
                CachedImage {
                    id: whole

                    objectName: "imagePreviewWholePicture"
                    anchors.fill: parent
                    source: wanted || keep ? preview.shownSource : ""
                    maxDiskAge: preview.maxDiskAge
                    fillMode: Image.Stretch
                    visible: status === CachedImage.Ready

                    readonly property bool wanted: fitted.status === CachedImage.Ready && !preview.showingThumbnail
                                                   && preview.needsFullResolution(
                                                       fitted.pictureSize, fitted.decodedSize,
                                                       pictureBox.width * view.devicePixelRatio)
                    // Once decoded it stays while this view lives, also back at zoom 1.
                    property bool keep: false

                    onWantedChanged: if (wanted) keep = true
                }
            }

            WheelHandler {
                id: wheel

                enabled: view.enableGestures
                target: null
                acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                onWheel: event => {
                    const steps = event.angleDelta.y / 120;
                    if (steps === 0)
                        return;
                    const target = zoomer.clamp(zoomer.zoom * Math.pow(1.25, steps), view.minimumZoom,
                                                view.maximumZoom);
                    const at = contentBox.mapToItem(view, event.x, event.y);
                    zoomer.zoomTo(target, Qt.point(at.x, at.y));
                    event.accepted = true;
                }
            }
        }
    }

    PinchHandler {
        id: pinch

        enabled: view.enableGestures
        target: null
        property real startZoom: 1.0
        property real startScale: 1.0

        onActiveChanged: {
            if (active) {
                zoomAnimation.stop();
                bounceBack.stop();
                startZoom = zoomer.zoom;
                startScale = scale;
            } else if (zoomer.zoom < view.minimumZoom || zoomer.zoom > view.maximumZoom) {
                view.animateZoom(bounceBack, zoomer.clamp(zoomer.zoom, view.minimumZoom, view.maximumZoom),
                                 Qt.point(centroid.position.x, centroid.position.y));
            }
        }
        onScaleChanged: {
            if (!active || startScale <= 0)
                return;
            const target = zoomer.clamp(startZoom * scale / startScale, view.lowerBounce, view.upperBounce);
            zoomer.zoomTo(target, Qt.point(centroid.position.x, centroid.position.y));
        }
    }

    // Sees every tap, also those the picture takes, and with the gestures off.
    TapHandler {
        id: taps

        objectName: "imagePreviewTaps"
        gesturePolicy: TapHandler.DragThreshold
        onTapped: view.tap()
        onDoubleTapped: eventPoint => {
            if (view.enableGestures)
                view.toggleZoomAt(Qt.point(eventPoint.pressPosition.x, eventPoint.pressPosition.y));
        }
    }

    ProgressRing {
        objectName: "imagePreviewSpinner"
        anchors.centerIn: parent
        width: 32
        height: 32
        visible: view.loading
    }

    Column {
        objectName: "imagePreviewFailure"
        anchors.centerIn: parent
        spacing: 8
        visible: view.failed && !view.loading

        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            icon: "imageNotSupported"
            size: 48
            width: 48
            height: 48
            color: "#9E9E9E"
        }

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "图片加载失败"
            color: "#9E9E9E"
        }
    }
}

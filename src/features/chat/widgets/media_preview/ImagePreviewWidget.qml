import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Brevant

// One picture of the gallery, zoomable: the user's own local copy or the
// server picture (its thumbnail first), fitted and centred at zoom 1, zoomed
// from 1 to 10 by pinching, the wheel or a double tap (which goes to 2 around
// the pointer, and back to 1 from any zoom above 1). At zoom 1 it leaves
// drags to the pages around it (a horizontal pager, a vertical slide
// container); zoomed, drags pan the picture and nothing around it takes them.
// Every tap is reported through `tap`, also with the gestures off.
Item {
    id: view

    property bool preferLocalFile: false
    property string localPath
    property string url
    property string thumbnail
    // The gallery's downloaded copy of `url`, read instead of fetching it again; may be "".
    property string cachedCopy
    // Zoom, pan and double tap; off, the picture takes no pointer input.
    property bool enableGestures: true
    // Whether this is the page a pager shows now; a page left behind starts
    // again at zoom 1, so that paging back finds the picture fitted.
    property bool current: true

    // The current zoom over the fitted picture, and how far the zoomed
    // picture is scrolled (view pixels from its top left corner).
    readonly property real zoom: zoomer.zoom
    readonly property real panX: zoomer.panX
    readonly property real panY: zoomer.panY
    readonly property bool zoomed: zoomer.zoom > 1.0001

    signal tap

    // Zoom limits; a pinch may overshoot to the outer ones and springs back.
    readonly property real minimumZoom: 1.0
    readonly property real maximumZoom: 10.0
    readonly property real lowerBounce: 0.9
    readonly property real upperBounce: 11.0
    readonly property real doubleTapZoom: 2.0
    // Each notch of the wheel zooms by this factor.
    readonly property real wheelStep: 1.25

    // The picture's own size, for fitting; the view's box until it is known.
    readonly property size pictureSize: fitted.pictureSize.width > 0 ? fitted.pictureSize : Qt.size(width, height)
    readonly property real devicePixelRatio: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
    readonly property bool sized: width > 0 && height > 0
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
        cachedCopy: view.cachedCopy
        decodeBox: Qt.size(Math.ceil(view.width * view.devicePixelRatio),
                           Math.ceil(view.height * view.devicePixelRatio))
    }

    // The full picture is fetched once the first frame (with the thumbnail's request) is out.
    Connections {
        id: firstFrame

        property bool shown: false

        target: view.Window.window
        enabled: !shown

        function onFrameSwapped() {
            firstFrame.shown = true;
            preview.firstFrameShown();
        }
    }

    onCurrentChanged: {
        if (!current)
            zoomer.reset();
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
        property real panX: 0
        property real panY: 0
        // The fitted picture at zoom 1, in the view's pixels.
        readonly property rect fit: fitRect(view.pictureSize, view.width, view.height)
        // The zoomed picture with the bands around it when it is smaller than the view.
        readonly property real contentWidth: Math.max(view.width, fit.width * zoom)
        readonly property real contentHeight: Math.max(view.height, fit.height * zoom)

        function fitRect(picture, width, height) {
            if (picture.width <= 0 || picture.height <= 0 || width <= 0 || height <= 0)
                return Qt.rect(0, 0, width, height);
            const scale = Math.min(width / picture.width, height / picture.height);
            const w = picture.width * scale;
            const h = picture.height * scale;
            return Qt.rect((width - w) / 2, (height - h) / 2, w, h);
        }

        function clamp(value, low, high) {
            return Math.max(low, Math.min(high, value));
        }

        // Zooms to `target`, keeping the picture's point under `at` (view pixels) in place.
        function zoomTo(target, at) {
            const oldWidth = fit.width * zoom;
            const oldHeight = fit.height * zoom;
            const u = (panX + at.x - (contentWidth - oldWidth) / 2) / oldWidth;
            const v = (panY + at.y - (contentHeight - oldHeight) / 2) / oldHeight;
            zoom = target;
            const newWidth = fit.width * target;
            const newHeight = fit.height * target;
            panX = clamp(u * newWidth + (contentWidth - newWidth) / 2 - at.x, 0, contentWidth - view.width);
            panY = clamp(v * newHeight + (contentHeight - newHeight) / 2 - at.y, 0, contentHeight - view.height);
        }

        function panBy(dx, dy) {
            panX = clamp(panX - dx, 0, contentWidth - view.width);
            panY = clamp(panY - dy, 0, contentHeight - view.height);
        }

        function reset() {
            zoomAnimation.stop();
            bounceBack.stop();
            zoom = 1.0;
            panX = 0;
            panY = 0;
        }
    }

    // Double tap and the spring back after a pinch run the zoom through
    // `value`, around `anchor`.
    QtObject {
        id: animatedZoom

        property real value: 1.0
        property point anchor: Qt.point(0, 0)
        property bool driving: false

        onValueChanged: {
            if (driving)
                zoomer.zoomTo(value, anchor);
        }
    }

    NumberAnimation {
        id: zoomAnimation

        target: animatedZoom
        property: "value"
        duration: 200
        easing.type: Easing.OutCubic
        onStopped: animatedZoom.driving = false
    }

    NumberAnimation {
        id: bounceBack

        target: animatedZoom
        property: "value"
        duration: 150
        easing.type: Easing.OutQuad
        onStopped: animatedZoom.driving = false
    }

    function animateZoom(animation, target, at) {
        zoomAnimation.stop();
        bounceBack.stop();
        animatedZoom.driving = false;
        animatedZoom.value = zoomer.zoom;
        animatedZoom.anchor = at;
        animatedZoom.driving = true;
        animation.from = zoomer.zoom;
        animation.to = target;
        animation.start();
    }

    // Every tap comes here, at view coordinates, with its event's time in
    // milliseconds. Two taps close in time and place make a double tap (a
    // third starts over): back to 1 from any zoom above it, else to 2, around
    // where the pointer went down. The time is the events' own, not the time
    // they are handled: a busy moment between two taps makes no single taps
    // of a double tap.
    property real lastTapTime: -1
    property point lastTapPosition: Qt.point(0, 0)

    function registerTap(at, time) {
        view.tap();
        const isDouble = lastTapTime >= 0 && time >= lastTapTime
                         && time - lastTapTime <= Qt.styleHints.mouseDoubleClickInterval
                         && Math.abs(at.x - lastTapPosition.x) <= Qt.styleHints.startDragDistance
                         && Math.abs(at.y - lastTapPosition.y) <= Qt.styleHints.startDragDistance;
        lastTapTime = isDouble ? -1 : time;
        lastTapPosition = Qt.point(at.x, at.y);
        if (isDouble && enableGestures)
            animateZoom(zoomAnimation, zoomer.zoom > minimumZoom ? minimumZoom : doubleTapZoom, at);
    }

    Item {
        id: viewport

        anchors.fill: parent
        clip: true

        Item {
            id: contentBox

            x: -zoomer.panX
            y: -zoomer.panY
            width: zoomer.contentWidth
            height: zoomer.contentHeight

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
        }
    }

    // Zoomed: drags pan, and the pages around the view may not take them over.
    MouseArea {
        id: panArea

        objectName: "imagePreviewPanArea"
        anchors.fill: parent
        enabled: view.enableGestures && view.zoomed
        preventStealing: true
        acceptedButtons: Qt.LeftButton

        property point last
        property point pressedAt
        property bool dragged: false

        onPressed: mouse => {
            last = Qt.point(mouse.x, mouse.y);
            pressedAt = last;
            dragged = false;
        }
        onPositionChanged: mouse => {
            if (!dragged && Math.abs(mouse.x - pressedAt.x) <= Qt.styleHints.startDragDistance
                    && Math.abs(mouse.y - pressedAt.y) <= Qt.styleHints.startDragDistance)
                return;
            dragged = true;
            zoomer.panBy(mouse.x - last.x, mouse.y - last.y);
            last = Qt.point(mouse.x, mouse.y);
        }

        // Taps while zoomed. It only watches the pointer the area holds:
        // a press held still and let go; a drag past the threshold is no tap.
        // Its own switch: a disabled area still passes events to its handlers.
        TapHandler {
            enabled: panArea.enabled
            gesturePolicy: TapHandler.DragThreshold
            onTapped: eventPoint => view.registerTap(panArea.mapToItem(view, eventPoint.pressPosition),
                                                     eventPoint.timestamp)
        }
    }

    // Taps at zoom 1 and with the gestures off; drags pass to the pages around.
    TapHandler {
        objectName: "imagePreviewTaps"
        enabled: !panArea.enabled
        gesturePolicy: TapHandler.DragThreshold
        onTapped: eventPoint => view.registerTap(Qt.point(eventPoint.pressPosition.x, eventPoint.pressPosition.y),
                                                 eventPoint.timestamp)
    }

    WheelHandler {
        enabled: view.enableGestures
        target: null
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onWheel: event => {
            const notches = event.angleDelta.y / 120;
            if (notches === 0)
                return;
            zoomAnimation.stop();
            bounceBack.stop();
            const target = zoomer.clamp(zoomer.zoom * Math.pow(view.wheelStep, notches), view.minimumZoom,
                                        view.maximumZoom);
            zoomer.zoomTo(target, Qt.point(event.x, event.y));
            event.accepted = true;
        }
    }

    PinchHandler {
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

    ProgressRing {
        objectName: "imagePreviewSpinner"
        anchors.centerIn: parent
        width: 32
        height: 32
        visible: view.loading
    }

    // Made only when it shows: most pictures load.
    Loader {
        anchors.centerIn: parent
        active: view.failed && !view.loading
        sourceComponent: Column {
            objectName: "imagePreviewFailure"
            spacing: 8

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
}

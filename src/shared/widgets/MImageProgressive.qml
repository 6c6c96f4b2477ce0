import QtQuick
import QtQuick.Window
import Brevant

// The progressive view of MImage: the thumbnail first; after the first frame
// the full picture is fetched and decoded into the cache, and replaces the
// thumbnail once it is there, so no placeholder shows in between. A full
// picture that fails leaves the thumbnail. Used by MImage, not by pages.
Item {
    id: progressive

    property string url
    property string thumbnail
    property int fit: Image.PreserveAspectCrop
    property real imageWidth: NaN
    property real imageHeight: NaN
    property real borderRadius: 0
    property Component errorWidget: null
    property var loadedCallback: null
    property size sourceSize

    // Whether the full picture is ready, and the URL it was fetched from.
    property bool fullReady: false
    property string fullUrl: ""
    // The URL of the full picture being fetched; empty while none is.
    property string preloadUrl: ""
    property bool firstFrameShown: false

    function preload() {
        // An empty URL fetches nothing: the thumbnail stays.
        preloadUrl = ImageSources.resolve(url);
    }

    // A new picture or thumbnail starts over at once; a full picture already
    // decoded in memory (a recycled row showing it again) shows at once,
    // without its thumbnail first.
    function restart() {
        const held = ImageSources.resolve(url);
        if (held !== "" && preloader.holds(held)) {
            fullUrl = held;
            fullReady = true;
            preloadUrl = held;
            return;
        }
        fullReady = false;
        fullUrl = "";
        preloadUrl = "";
        if (firstFrameShown)
            preload();
    }

    onUrlChanged: restart()
    onThumbnailChanged: restart()

    implicitWidth: display.implicitWidth
    implicitHeight: display.implicitHeight

    Connections {
        target: progressive.Window.window
        enabled: !progressive.firstFrameShown

        function onFrameSwapped() {
            progressive.firstFrameShown = true;
            progressive.preload();
        }
    }

    CachedImage {
        id: preloader

        objectName: "mimagePreloader"
        visible: false
        source: progressive.preloadUrl
        sourceSize: progressive.sourceSize
        cache: true
        onLoaded: {
            // An answer for a URL the view no longer shows changes nothing.
            if (progressive.preloadUrl === "" || ImageSources.resolve(progressive.url) !== progressive.preloadUrl)
                return;
            progressive.fullUrl = progressive.preloadUrl;
            progressive.fullReady = true;
        }
    }

    MImagePicture {
        id: display

        anchors.fill: parent
        source: progressive.fullReady ? progressive.fullUrl : ImageSources.resolve(progressive.thumbnail)
        cache: true
        sourceSize: progressive.sourceSize
        fit: progressive.fit
        imageWidth: progressive.imageWidth
        imageHeight: progressive.imageHeight
        borderRadius: progressive.borderRadius
        errorWidget: progressive.errorWidget
        loadedCallback: progressive.loadedCallback
    }
}

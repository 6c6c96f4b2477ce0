import QtQuick
import Brevant

// One picture of an MImage through its load states: a #F5F5F5 box with a
// spinner while it loads; once decoded, `loadedCallback` with its pixel size,
// then the picture painted with `fit`; the error view when there is none. Used
// by MImage and its progressive view, not by pages.
Item {
    id: picture

    // A file or network URL; empty shows the error view.
    property url source
    property bool cache: true
    property int fit: Image.PreserveAspectCrop
    property real imageWidth: NaN
    property real imageHeight: NaN
    property real borderRadius: 0
    property Component errorWidget: null
    property var loadedCallback: null
    // Device pixels to decode for; empty for the whole picture.
    property size sourceSize

    readonly property bool loading: image.status === CachedImage.Loading
    // The spinner shows only once a picture has been loading this long.
    property int spinnerDelay: 300
    property bool spinnerDue: false
    onLoadingChanged: if (!loading) spinnerDue = false
    readonly property bool shown: image.status === CachedImage.Ready
    readonly property bool failed: image.status === CachedImage.Error
                                   || (image.status === CachedImage.Null && picture.source.toString() === "")

    // A size left out is the picture's own once it shows, else the box's default.
    implicitWidth: isFinite(imageWidth) ? imageWidth : shown ? image.implicitWidth : 200
    implicitHeight: isFinite(imageHeight) ? imageHeight : shown ? image.implicitHeight : 150

    CachedImage {
        id: image

        objectName: "mimagePicture"
        anchors.fill: parent
        source: picture.source
        cache: picture.cache
        sourceSize: picture.sourceSize
        fillMode: picture.fit
        radius: picture.borderRadius
        visible: picture.shown
        onLoaded: {
            if (picture.loadedCallback)
                picture.loadedCallback(pictureSize);
        }
    }

    Rectangle {
        anchors.fill: parent
        visible: picture.loading
        color: "#F5F5F5"
        radius: picture.borderRadius

        // Built once it is due: most pictures (from memory or disk) never need one.
        Loader {
            anchors.centerIn: parent
            active: picture.spinnerDue

            sourceComponent: ProgressRing {
                objectName: "mimageSpinner"
                width: Math.min(24, picture.width / 2, picture.height / 2)
                height: width
                color: ThemeExtensions.primaryColor
            }
        }

        // A picture that arrives within the delay (from the disk cache, or a
        // quick server) shows without a spinner turning for a few frames first.
        Timer {
            interval: picture.spinnerDelay
            running: picture.loading
            onTriggered: picture.spinnerDue = true
        }
    }

    Loader {
        anchors.fill: parent
        active: picture.failed
        clip: true
        sourceComponent: picture.errorWidget ? picture.errorWidget : defaultErrorView
    }

    Component {
        id: defaultErrorView

        Rectangle {
            color: "#EEEEEE"
            radius: picture.borderRadius

            AppIcon {
                anchors.centerIn: parent
                icon: "imageNotSupported"
                color: "#9E9E9E"
            }
        }
    }
}

import QtQuick
import Brevant

// The client's image view: a picture on the server (a server path or a full
// URL), in a local file, or a thumbnail followed by the full picture. It shows
// a #F5F5F5 box with a spinner while the picture loads, the picture painted
// with `fit` once decoded (after `loadedCallback` got its pixel size), and the
// error view when there is none.
//
// `mode` picks which fields count:
// - MImage.Plain: all of them;
// - MImage.Network: `url`, `fit`, the size, `errorWidget`, `cache`, `borderRadius`;
// - MImage.WithFallback: `path` (wins when set), `url`, `bytes`, the size,
//   `borderRadius`, `loadedCallback`; always cover and cached;
// - MImage.Progressive: `url` (the full picture), `thumbnail`, the size,
//   `borderRadius`, `loadedCallback`; always cover and cached.
//
// `imageWidth` and `imageHeight` are the display size; left out, the
// placeholder and the default error view are 200 × 150 and a shown picture
// takes its own size. `cache` false fetches the picture anew every time.
// `sourceSize` (device pixels, e.g. the display size × the screen's pixel
// ratio) decodes the picture no larger than what covers it; `loadedCallback`
// still gets the picture's own size.
Item {
    id: view

    enum Mode {
        Plain,
        Network,
        WithFallback,
        Progressive
    }

    property int mode: MImage.Plain
    property string url
    property string path
    // Kept with the view; nothing shows it.
    property var bytes: null
    property string thumbnail
    property real imageWidth: NaN
    property real imageHeight: NaN
    // Image.PreserveAspectCrop (cover), Image.PreserveAspectFit (contain),
    // Image.Stretch or Image.Pad.
    property int fit: Image.PreserveAspectCrop
    property Component errorWidget: null
    property bool cache: true
    property real borderRadius: 0
    // function(size): the decoded picture's pixel size, for every picture shown.
    property var loadedCallback: null
    property size sourceSize

    // What the mode lets count.
    readonly property bool fixedLook: mode === MImage.WithFallback || mode === MImage.Progressive
    readonly property string effectivePath: mode === MImage.Plain || mode === MImage.WithFallback ? path : ""
    readonly property string effectiveThumbnail: mode === MImage.Plain || mode === MImage.Progressive ? thumbnail : ""
    readonly property int effectiveFit: fixedLook ? Image.PreserveAspectCrop : fit
    readonly property bool effectiveCache: fixedLook || cache
    readonly property int sourceKind: ImageSources.kindOf(url, effectivePath, effectiveThumbnail)

    implicitWidth: content.item ? content.item.implicitWidth : 0
    implicitHeight: content.item ? content.item.implicitHeight : 0

    Accessible.role: Accessible.Graphic

    Loader {
        id: content

        anchors.fill: parent
        sourceComponent: view.sourceKind === ImageSources.Progressive ? progressiveView : pictureView
    }

    Component {
        id: pictureView

        MImagePicture {
            source: view.sourceKind === ImageSources.LocalFile ? ImageSources.localFile(view.effectivePath)
                  : view.sourceKind === ImageSources.Network ? ImageSources.resolve(view.url) : ""
            cache: view.effectiveCache
            fit: view.effectiveFit
            imageWidth: view.imageWidth
            imageHeight: view.imageHeight
            borderRadius: view.borderRadius
            errorWidget: view.errorWidget
            loadedCallback: view.loadedCallback
            sourceSize: view.sourceSize
        }
    }

    Component {
        id: progressiveView

        MImageProgressive {
            url: view.url
            thumbnail: view.effectiveThumbnail
            fit: view.effectiveFit
            imageWidth: view.imageWidth
            imageHeight: view.imageHeight
            borderRadius: view.borderRadius
            errorWidget: view.errorWidget
            loadedCallback: view.loadedCallback
            sourceSize: view.sourceSize
        }
    }
}

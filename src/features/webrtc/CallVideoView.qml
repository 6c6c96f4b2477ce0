import QtQuick
import QtMultimedia
import Brevant

// A call's video: the pictures of `renderer` (a peer's, or the local
// camera's preview), covering the view or contained in it, mirrored for the
// local front camera. The view initialises the renderer with its sink; the
// screen that owns the renderer attaches streams and releases it.
Item {
    id: view

    property VideoRenderer renderer: null
    // true: fills the view and crops; false: all of the picture, letterboxed.
    property bool cover: true
    property bool mirror: false
    // Off: nearest-pixel scaling, cheaper where many videos are drawn at once.
    property bool smoothScaling: true
    // What a screen reader says for the picture.
    property string accessibleName: ""
    // The part of the view the renderer's picture covers; empty while it
    // shows none.
    readonly property rect pictureRect: view.renderer && view.renderer.showingPicture
                                        ? output.contentRect : Qt.rect(0, 0, 0, 0)

    Accessible.role: Accessible.Graphic
    Accessible.name: view.accessibleName

    onRendererChanged: view.attachSink()
    Component.onCompleted: view.attachSink()

    function attachSink() {
        if (view.renderer)
            view.renderer.initialize(output.videoSink)
    }

    VideoOutput {
        id: output

        anchors.fill: parent
        fillMode: view.cover ? VideoOutput.PreserveAspectCrop : VideoOutput.PreserveAspectFit
        // Linear filtering without mipmaps: pictures are scaled every frame.
        smooth: view.smoothScaling
        transform: Scale {
            origin.x: output.width / 2
            xScale: view.mirror ? -1 : 1
        }
    }
}

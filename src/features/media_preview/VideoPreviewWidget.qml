import QtQuick
import Brevant

// A video item of the gallery: the player's picture, the cover until the
// picture comes, and the controls bar, which hides 2 s after the last touch
// while the video plays. The view never talks to the player: play state,
// position and length (milliseconds) come in, seeks, play toggles and
// controls visibility go out as signals.
Item {
    id: view

    // The gallery's player (made for video).
    property MpvPlayer controller
    property bool isPlaying
    property real position
    property real duration
    // The gallery's controls-visible flag.
    property bool showControls: true
    // Never show the controls bar (the gallery's area is too small for it).
    property bool hideControls: false
    // Server path or URL of a cover image; may be empty.
    property string thumbnail

    signal seek(real milliseconds)
    signal togglePlay
    // The view showed or hid its controls by itself.
    signal controlsVisibilityChanged(bool visible)

    readonly property alias previewState: controlsState
    readonly property alias videoOutput: video

    function followGallery() {
        controlsState.update(view.showControls, view.position, view.isPlaying);
    }

    Component.onCompleted: controlsState.initialize(view.showControls, view.position, view.isPlaying)
    // Several inputs often change in one step: they are followed together, in one order.
    onShowControlsChanged: Qt.callLater(followGallery)
    onPositionChanged: Qt.callLater(followGallery)
    onIsPlayingChanged: Qt.callLater(followGallery)

    VideoPreviewState {
        id: controlsState

        player: view.controller
        thumbnail: view.thumbnail
        hideControls: view.hideControls
        onSeekRequested: milliseconds => view.seek(milliseconds)
        onTogglePlayRequested: view.togglePlay()
        onControlsVisibilityChanged: visible => view.controlsVisibilityChanged(visible)
    }

    Rectangle {
        anchors.fill: parent
        color: "#000000"
    }

    // Repaints on each picture by itself; the cover and controls are separate nodes.
    MpvVideoItem {
        id: video

        objectName: "videoOutput"
        anchors.fill: parent
        player: view.controller
        Accessible.role: Accessible.Animation
        Accessible.name: "视频"
    }

    ImageView {
        objectName: "videoCover"
        anchors.fill: parent
        visible: controlsState.showCover && view.thumbnail !== ""
        thumbnail: view.thumbnail
        fit: Image.PreserveAspectFit
        Accessible.name: "视频封面"
    }

    MediaControlsLayer {
        anchors.fill: parent
        viewState: controlsState
        duration: view.duration
        position: view.position
        isPlaying: view.isPlaying
        onChangeStart: value => controlsState.sliderChangeStart(value)
        onChangeEnd: value => controlsState.sliderChangeEnd(value)
        onTogglePlay: view.togglePlay()
    }
}

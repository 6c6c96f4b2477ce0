import QtQuick
import QtQuick.Controls.Basic
import Brevant

// A music or audio item of the gallery: a vinyl record that turns while the
// gallery's player plays and stops where it is on pause, the file name
// under it, and the controls bar, shown and hidden by taps beside the record.
Item {
    id: view

    property string fileName
    property bool isPlaying
    // Milliseconds.
    property real position
    property real duration
    property bool showControls: true
    property bool hideControls: false

    signal controlsVisibilityChanged(bool visible)
    signal seek(real milliseconds)
    signal togglePlay

    readonly property alias previewState: controlsState
    readonly property real recordSize: controlsState.resolveRecordSize(view.width, view.height)
    readonly property real recordScale: recordSize / 220
    // The record's turn, 0 to 1; it stays where it is while paused.
    property real turn: 0

    function followGallery() {
        controlsState.update(view.showControls, view.position);
    }

    Component.onCompleted: controlsState.initialize(view.showControls, view.position)
    onShowControlsChanged: Qt.callLater(followGallery)
    onPositionChanged: Qt.callLater(followGallery)

    MusicPreviewState {
        id: controlsState

        hideControls: view.hideControls
        onSeekRequested: milliseconds => view.seek(milliseconds)
        onTogglePlayRequested: view.togglePlay()
        onControlsVisibilityChanged: visible => view.controlsVisibilityChanged(visible)
    }

    // Each frame only turns the record: what it shows is drawn once per size.
    FrameAnimation {
        running: view.isPlaying
        onTriggered: view.turn = (view.turn + frameTime * 1000 / controlsState.turnDuration) % 1
    }

    MediaControlsLayer {
        anchors.fill: parent
        viewState: controlsState
        duration: view.duration
        position: view.position
        isPlaying: view.isPlaying
        onChangeStart: value => controlsState.onSliderChangeStart(value)
        onChangeEnd: value => controlsState.onSliderChangeEnd(value, view.isPlaying)
        onTogglePlay: view.togglePlay()
    }

    Column {
        id: recordColumn

        anchors.verticalCenter: parent.verticalCenter
        width: parent.width

        Item {
            id: record

            objectName: "musicRecord"
            anchors.horizontalCenter: parent.horizontalCenter
            width: view.recordSize
            height: view.recordSize
            rotation: view.turn * 360
            Accessible.role: Accessible.Button
            Accessible.name: view.isPlaying ? "暂停" : "播放"
            Accessible.onPressAction: view.togglePlay()

            VinylRecord {
                musicState: controlsState
                recordScale: view.recordScale
                borderWidth: controlsState.borderWidth(view.recordScale)
            }

            AppIcon {
                objectName: "recordIcon"
                anchors.centerIn: parent
                width: 80 * view.recordScale
                height: width
                size: width
                // Paused, the play arrow stands upright; playing, the note turns with the record.
                rotation: view.isPlaying ? 0 : -record.rotation
                color: Qt.rgba(1, 1, 1, 0.5)
                icon: view.isPlaying
                      ? "M9 18 A3 3 0 1 1 3 18 A3 3 0 1 1 9 18 M9 18 V5 L20 3 V16 M20 16 A3 3 0 1 1 14 16 A3 3 0 1 1 20 16"
                      : "M8 5 L19 12 L8 19 Z"
            }

            MouseArea {
                anchors.fill: parent
                onClicked: view.togglePlay()
            }
        }

        Item {
            width: 1
            height: 20
        }

        Label {
            objectName: "musicFileName"
            width: parent.width
            leftPadding: 32
            rightPadding: 32
            topPadding: 16
            bottomPadding: 16
            text: view.fileName
            color: "#ffffff"
            font.pixelSize: 20
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            Accessible.name: text
        }
    }
}

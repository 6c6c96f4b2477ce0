import QtQuick
import Brevant

// The top layer of the video and music views: the controls bar at the
// bottom, 16 pixels up, and over the free space above it a tap area that
// shows or hides the bar. The drag's start and end go to the view, which
// adds its own rules; everything else goes to the view's state.
Item {
    id: layer

    property MediaControlsMixin viewState
    // Milliseconds.
    property real duration
    property real position
    property bool isPlaying

    signal changeStart(real value)
    signal changeEnd(real value)
    signal togglePlay

    MouseArea {
        objectName: "controlsTapArea"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: controls.visible ? controls.top : parent.bottom
        anchors.bottomMargin: controls.visible ? 0 : 16
        Accessible.role: Accessible.Button
        Accessible.name: layer.viewState && layer.viewState.controlsShown ? "隐藏播放控制" : "显示播放控制"
        Accessible.onPressAction: layer.viewState.toggleControlsVisibility()
        onClicked: layer.viewState.toggleControlsVisibility()
    }

    MediaControlsWidget {
        id: controls

        objectName: "mediaControls"
        visible: layer.viewState ? layer.viewState.controlsBarVisible : false
        x: 6
        width: parent.width - 12
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        mixin: layer.viewState
        sliderValue: layer.viewState ? layer.viewState.sliderValue : 0
        duration: layer.duration
        position: layer.position
        isPlaying: layer.isPlaying
        onChanged: value => layer.viewState.onSliderChanged(value)
        onChangeStart: value => layer.changeStart(value)
        onChangeEnd: value => layer.changeEnd(value)
        onTogglePlay: layer.togglePlay()
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// Over the message list while a voice note is recorded: a pulsing
// microphone, the time since the mask appeared (mm:ss, minutes uncapped) and
// "点击取消", which stops the recorder and throws the note away. The count
// stops with the recording.
Rectangle {
    id: mask

    property ChatPageController controller: null
    // Whole seconds since the mask appeared.
    property int recordingSeconds: 0
    property real pulseScale: 0.8

    function formatDuration(seconds) {
        const minutes = Math.floor(seconds / 60);
        const rest = seconds % 60;
        return String(minutes).padStart(2, "0") + ":" + String(rest).padStart(2, "0");
    }

    color: Qt.rgba(0, 0, 0, 0.6)
    Accessible.role: Accessible.AlertMessage
    Accessible.name: "正在录音 " + timeLabel.text

    // Taps do not reach the list underneath.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
    }

    SequentialAnimation on pulseScale {
        id: pulse

        loops: Animation.Infinite
        NumberAnimation {
            from: 0.8
            to: 1.1
            duration: 1500
            easing.type: Easing.InOutQuad
        }
        NumberAnimation {
            from: 1.1
            to: 0.8
            duration: 1500
            easing.type: Easing.InOutQuad
        }
    }

    Timer {
        id: durationTimer

        objectName: "durationTimer"
        interval: 1000
        repeat: true
        running: true
        onTriggered: mask.recordingSeconds += 1
    }

    Connections {
        target: mask.controller

        function onChanged() {
            if (!mask.controller.isRecording)
                durationTimer.stop();
        }
    }

    Component.onCompleted: if (controller && !controller.isRecording) durationTimer.stop()

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 16

        Rectangle {
            objectName: "microphoneDisc"
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 96
            implicitHeight: 96
            radius: 48
            color: ThemeExtensions.primaryColor
            scale: mask.pulseScale

            AppIcon {
                anchors.centerIn: parent
                icon: "mic"
                size: 48
                color: "white"
                Accessible.ignored: true
            }
        }

        Label {
            id: timeLabel

            objectName: "recordingTime"
            Layout.alignment: Qt.AlignHCenter
            text: mask.formatDuration(mask.recordingSeconds)
            color: "white"
            font.pixelSize: 24
            Accessible.ignored: true
        }
    }

    Button {
        objectName: "cancelRecordingButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 32
        text: "点击取消"
        Accessible.name: text
        palette.buttonText: "white"
        background: Rectangle {
            radius: height / 2
            color: Qt.rgba(1, 1, 1, 0.2)
        }
        icon.width: 0
        contentItem: RowLayout {
            spacing: 6

            AppIcon {
                icon: "close"
                size: 18
                color: "white"
                Accessible.ignored: true
            }
            Label {
                text: "点击取消"
                color: "white"
                Accessible.ignored: true
            }
        }
        onClicked: if (mask.controller) mask.controller.discardRecording()
    }
}

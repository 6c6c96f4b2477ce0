import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtMultimedia
import Brevant

// The camera scanner: the live view behind a darkened frame with a clear
// scan window, a hint, and an action that reads the code from a picture.
Rectangle {
    id: page

    color: ThemeExtensions.backgroundColor

    QRScanController {
        id: controller

        objectName: "qrScanController"
        videoSink: viewfinder.videoSink
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "扫一扫"
            actions: [
                AppBarAction {
                    icon: "M12 16 V4 M7 9 L12 4 L17 9 M4 15 V20 H20 V15"
                    tooltip: "从相册选择"
                    pressedCallback: () => controller.pickFromFile()
                }
            ]
        }

        Item {
            objectName: "scanBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            // The camera, once it may be used.
            ProgressRing {
                anchors.centerIn: parent
                visible: !controller.cameraAllowed
            }

            VideoOutput {
                id: viewfinder

                anchors.fill: parent
                fillMode: VideoOutput.PreserveAspectCrop
                visible: controller.cameraAllowed
            }

            ScanAreaShape {
                objectName: "scanAreaShape"
                anchors.fill: parent
                color: Qt.rgba(0, 0, 0, 0.5)
            }

            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 40
                text: "将二维码对准扫描框"
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 16
                font.weight: Font.Normal
            }
        }
    }
}

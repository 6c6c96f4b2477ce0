import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import QtMultimedia
import Brevant

// The QR scanner: the camera view with a square frame over its centre and a
// tip below it; the app-bar action reads a code from a picture instead.
Rectangle {
    id: page

    color: ThemeExtensions.backgroundColor

    ScanPageController {
        id: controller

        objectName: "scanPageController"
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
                    pressedCallback: () => controller.pickImageFromFile()
                }
            ]
        }

        SafePageBody {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Item {
                id: body

                anchors.fill: parent

                Item {
                    objectName: "scanCameraPart"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    height: body.height * 5 / 6
                    clip: true

                    ProgressRing {
                        objectName: "scanSpinner"
                        anchors.centerIn: parent
                        color: ThemeExtensions.primaryColor
                        visible: !controller.scannerReady
                        Accessible.role: Accessible.Animation
                        Accessible.name: "加载中"
                    }

                    VideoOutput {
                        id: viewfinder

                        objectName: "scanViewfinder"
                        anchors.fill: parent
                        fillMode: VideoOutput.PreserveAspectCrop
                        visible: controller.scannerReady
                    }

                    Rectangle {
                        objectName: "scanFrame"
                        anchors.centerIn: parent
                        width: Math.min(page.Window.width, page.Window.height) / 2
                        height: width
                        visible: controller.scannerReady
                        color: "transparent"
                        border.color: "red"
                        border.width: 2
                        radius: 12
                        Accessible.role: Accessible.Graphic
                        Accessible.name: "扫描框"
                    }
                }

                Label {
                    objectName: "scanTip"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: body.height / 6
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    text: "将二维码放入框内，即可自动扫描"
                    textFormat: Text.PlainText
                    color: ThemeExtensions.textSecondary
                    font.pixelSize: ThemeExtensions.fontSizeRegular
                }
            }
        }
    }
}

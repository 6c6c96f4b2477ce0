import QtQuick
import QtQuick.Controls.Basic
import Brevant

// A file message on its card: the extension's icon and colour (a cloud for a
// file shared from the cloud drive), the name, the size and whether the file
// is downloaded. A tap opens a downloaded file, or offers the download
// dialog; while the file is checked or downloaded a ring stands in for the
// icon and taps do nothing.
ChatFileCardWidget {
    id: view

    // A local path, a server path or a URL.
    property string path
    // Empty for none: the last part of the path is shown.
    property string fileName
    // Bytes; undefined for none.
    property var fileSize
    property bool fromCloudDrive
    property string messageId

    readonly property alias checking: cache.checking
    readonly property alias cached: cache.cached
    readonly property alias downloading: controller.downloading

    // The ring of a running check or download: the share downloaded when
    // known, else spinning.
    component FileProgressRing: Canvas {
        id: ring

        property color color
        property real value: 0

        implicitWidth: 28
        implicitHeight: 28
        onValueChanged: requestPaint()
        onColorChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            const radius = (Math.min(width, height) - 2.5) / 2;
            ctx.strokeStyle = color;
            ctx.lineWidth = 2.5;
            ctx.lineCap = "round";
            ctx.beginPath();
            const sweep = value > 0 ? 2 * Math.PI * Math.min(value, 1) : Math.PI * 1.5;
            ctx.arc(width / 2, height / 2, radius, -Math.PI / 2, -Math.PI / 2 + sweep);
            ctx.stroke();
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: ring.visible && ring.value <= 0
        }
    }

    title: controller.displayName
    subtitle: controller.subtitle
    titleMaxLines: 2
    onTap: () => controller.tap()

    // One face for every state, its parts shown or hidden: a recycled row
    // (checking its new file first) builds and paints nothing new.
    iconContent: fileGlyph

    FileCacheWatcher {
        id: cache

        objectName: "fileCacheWatcher"
        source: view.path
    }

    FileMessageController {
        id: controller

        objectName: "fileMessageController"
        path: view.path
        fileName: view.fileName
        fileSize: view.fileSize
        messageId: view.messageId
        watcher: cache
    }

    Component {
        id: fileGlyph

        Item {
            implicitWidth: 32
            implicitHeight: 32

            // A running check or download.
            FileProgressRing {
                objectName: controller.downloading ? "fileDownloadRing" : "fileCheckRing"
                anchors.centerIn: parent
                visible: controller.downloading || cache.checking
                color: controller.iconColor
                value: controller.downloading ? controller.progress : 0
            }

            // The extension's icon in its colour, or the blue cloud of a file from the drive.
            CloudFileIcon {
                objectName: view.fromCloudDrive ? "fileCloudIcon" : "fileIcon"
                anchors.centerIn: parent
                visible: !controller.downloading && !cache.checking
                size: 32
                icon: view.fromCloudDrive ? FileMessageTexts.iconPathOf("cloud") : controller.iconPath
                color: view.fromCloudDrive ? "#2196F3" : controller.iconColor
            }
        }
    }
}

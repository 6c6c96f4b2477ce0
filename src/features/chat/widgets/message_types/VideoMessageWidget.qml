import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Brevant

// A video message: its thumbnail (a gradient box without one) with a badge
// that tells whether the video is downloaded (play), being looked up
// (spinner) or not downloaded yet (download arrow), and its length and size.
// A tap opens a downloaded video and otherwise offers the download dialog;
// uploads and downloads hide the badge and take no taps.
AbstractButton {
    id: view

    property string thumbnail
    property int duration
    property var fileSize
    property string url
    property string path
    property bool isUploading
    property string messageId
    // function(): opens the gallery at this message.
    property var onOpen: null
    // function(point): the media menu, at the press in the window.
    property var onLongPress: null

    readonly property alias checking: controller.checking
    readonly property alias cached: controller.cached
    readonly property alias downloading: controller.downloading
    readonly property string thumbnailUrl: ImageSources.resolve(thumbnail)

    implicitWidth: Math.min(600, Math.max(80, face.implicitWidth))
    implicitHeight: Math.min(300, Math.max(80, face.implicitHeight))
    padding: 0
    focusPolicy: Qt.TabFocus
    Accessible.role: Accessible.Button
    Accessible.name: controller.badgeName !== "" ? controller.badgeName : "视频"
    Accessible.description: controller.label
    Accessible.onPressAction: controller.tap()
    onClicked: controller.tap()
    onPressAndHold: {
        if (typeof view.onLongPress === "function")
            view.onLongPress(view.mapToItem(null, view.pressX, view.pressY));
    }

    FileCacheWatcher {
        id: pathCache

        source: view.url !== "" ? view.path : ""
    }

    FileCacheWatcher {
        id: urlCache

        source: view.url
    }

    VideoMessageController {
        id: controller

        objectName: "videoMessageController"
        url: view.url
        path: view.path
        duration: view.duration
        fileSize: view.fileSize
        messageId: view.messageId
        uploading: view.isUploading
        pathWatcher: pathCache
        urlWatcher: urlCache
        onOpenRequested: {
            if (typeof view.onOpen === "function")
                view.onOpen();
        }
    }

    contentItem: Item {
        id: face

        implicitWidth: thumb.active ? thumb.implicitWidth : 160
        implicitHeight: thumb.active ? thumb.implicitHeight : 120

        Loader {
            id: thumb

            anchors.fill: parent
            active: view.thumbnailUrl !== ""
            sourceComponent: MImage {
                objectName: "videoThumbnail"
                mode: MImage.Network
                url: view.thumbnailUrl
                fit: Image.PreserveAspectCrop
                borderRadius: 8
                // No larger than the biggest face the message shows.
                sourceSize: Qt.size(Math.ceil(600 * Screen.devicePixelRatio), Math.ceil(300 * Screen.devicePixelRatio))
            }
        }

        // Without a thumbnail: a diagonal gradient, top left to bottom right.
        Loader {
            anchors.fill: parent
            active: !thumb.active
            sourceComponent: Canvas {
                objectName: "videoPlaceholder"
                readonly property color fromColor: ThemeExtensions.primaryColor

                onFromColorChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d");
                    ctx.reset();
                    const fill = ctx.createLinearGradient(0, 0, width, height);
                    fill.addColorStop(0, fromColor);
                    fill.addColorStop(1, "#4CAF50");
                    ctx.fillStyle = fill;
                    ctx.beginPath();
                    ctx.roundedRect(0, 0, width, height, 8, 8);
                    ctx.fill();
                }
            }
        }

        Rectangle {
            objectName: "videoBadge"
            anchors.centerIn: parent
            width: 48
            height: 48
            radius: 24
            color: Qt.rgba(0, 0, 0, 150 / 255)
            visible: controller.badge !== VideoMessageTexts.Badge.None

            // Every state's part stays built and is shown or hidden: a
            // recycled row checks its new video first and builds nothing.
            ProgressRing {
                anchors.centerIn: parent
                visible: controller.badge === VideoMessageTexts.Badge.Checking
                width: 24
                height: 24
                color: "white"
            }

            CloudFileIcon {
                readonly property bool play: controller.badge === VideoMessageTexts.Badge.Play

                objectName: play ? "videoPlayIcon" : "videoDownloadIcon"
                anchors.centerIn: parent
                visible: play || controller.badge === VideoMessageTexts.Badge.Download
                size: play ? 32 : 28
                color: "white"
                icon: play ? "M9 6.5 L17.5 12 L9 17.5 Z" : "M12 5 V15 M7.5 10.5 L12 15 L16.5 10.5 M6 19 H18"
            }
        }

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: label.implicitHeight + 8
            visible: controller.label !== ""
            radius: 8
            color: Qt.rgba(0, 0, 0, 0.45)

            Label {
                id: label

                objectName: "videoLabel"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: controller.label
                color: "white"
                font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
            }
        }
    }

    background: Rectangle {
        radius: 8
        color: "transparent"
        border.width: view.visualFocus ? 2 : 0
        border.color: ThemeExtensions.primaryColor
    }
}

import QtQuick
import QtQuick.Window
import Brevant

// The media-preview child window: the gallery for the app's arguments, built
// afresh for every request, or nothing while closed. Shown by its host once
// it is ready.
Window {
    id: root

    required property MediaPreviewWindowApp app

    title: "媒体预览"
    width: 960
    height: 640
    minimumWidth: 320
    minimumHeight: 240
    color: "#000000"
    visible: false

    // One gallery per request serial: a new serial (a new one-element model)
    // takes the old gallery down, with its player, and builds the next.
    Repeater {
        model: root.app.closed ? [] : [root.app.requestSerial]

        delegate: Item {
            objectName: "mediaPreviewWindowGallery"
            width: root.width
            height: root.height

            Loader {
                id: galleryLoader

                objectName: "mediaPreviewWindowLoader"
                anchors.fill: parent
                focus: true
                Component.onCompleted: setSource("qrc:/Brevant/features/chat/widgets/media_preview/MediaPreviewPage.qml",
                                                 root.app.galleryProperties)
                onLoaded: item.forceActiveFocus()
            }

            Connections {
                target: galleryLoader.item
                ignoreUnknownSignals: true
                function onCloseRequested() {
                    root.app.galleryClosed();
                }
            }
        }
    }
}

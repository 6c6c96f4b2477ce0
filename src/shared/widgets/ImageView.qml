import QtQuick
import Brevant

// A small square preview (video previews, cloud-drive rows): the thumbnail
// at the item's size with `fit`, cached; a black box when there is none.
// Callers set width and height (36 × 36 everywhere so far).
Item {
    id: view

    // A server path or a full URL.
    property string thumbnail
    property int fit: Image.PreserveAspectCrop

    Accessible.role: Accessible.Graphic

    Loader {
        anchors.fill: parent
        sourceComponent: view.thumbnail !== "" ? preview : blackBox
    }

    Component {
        id: preview

        MImage {
            mode: MImage.Network
            url: ImageSources.resolve(view.thumbnail)
            imageWidth: view.width
            imageHeight: view.height
            fit: view.fit
            cache: true
        }
    }

    Component {
        id: blackBox

        Rectangle {
            color: "#000000"
        }
    }
}

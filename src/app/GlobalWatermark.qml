import QtQuick
import Brevant

// The watermark over the whole window, above every page and call screen.
// Nothing is drawn until the site's configuration turns it on.
Item {
    id: layer

    property alias auth: state.auth

    WatermarkLayer {
        id: state
    }

    Loader {
        anchors.fill: parent
        active: state.enabled
        sourceComponent: WatermarkOverlay {
            text: state.text
            fontSize: state.config.fontSize
            gap: state.config.gap
            imageUrl: state.config.imageUrl
            imageSize: state.config.imageSize
            showText: state.config.showText
            // Black at alpha 20 of 255.
            color: "#14000000"
        }
    }
}

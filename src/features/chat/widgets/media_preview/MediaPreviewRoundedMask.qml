import QtQuick
import Qt5Compat.GraphicalEffects

// The medium window's rounded corners, as its layer's effect; made by
// address for the same reason as MediaPreviewStageGlow.qml.
OpacityMask {
    id: mask

    maskSource: Rectangle {
        width: mask.width
        height: mask.height
        radius: 12
    }
}

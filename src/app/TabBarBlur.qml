import QtQuick
import Qt5Compat.GraphicalEffects

// The frosted glass of the tab bar: what lies under it in `sourceItem`
// (the area `sourceRect`), blurred with a sigma of 5 and cut to the capsule.
Item {
    id: frost

    property Item sourceItem
    property rect sourceRect
    property real radius: height / 2

    ShaderEffectSource {
        id: captured

        anchors.fill: parent
        sourceItem: frost.sourceItem
        sourceRect: frost.sourceRect
        visible: false
    }

    GaussianBlur {
        id: blurred

        anchors.fill: parent
        source: captured
        radius: 10
        samples: 21
        deviation: 5
        visible: false
    }

    Rectangle {
        id: capsule

        anchors.fill: parent
        radius: frost.radius
        visible: false
    }

    OpacityMask {
        anchors.fill: parent
        source: blurred
        maskSource: capsule
    }
}

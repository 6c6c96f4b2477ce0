import QtQuick
import Brevant

// A bar along the bottom of a page for its main action: the page background
// with a soft shadow above it, 16 of padding on every side, the caller's
// child inside. A desktop window has no bottom safe area to add.
Rectangle {
    id: bar

    default property alias child: holder.data

    color: ThemeExtensions.backgroundColor
    implicitWidth: holder.childrenRect.width + 32
    implicitHeight: holder.childrenRect.height + 32
    width: parent ? parent.width : implicitWidth

    // The shadow: divider colour 2 above the bar's edge, blurred over 4.
    Rectangle {
        objectName: "barShadow"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.top
        anchors.bottomMargin: -2
        height: 6
        gradient: Gradient {
            GradientStop {
                position: 0
                color: "transparent"
            }
            GradientStop {
                position: 1
                color: ThemeExtensions.dividerColor
            }
        }
        z: -1
    }

    Item {
        id: holder

        anchors.fill: parent
        anchors.margins: 16
    }
}

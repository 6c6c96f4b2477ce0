import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Brevant

// The modal bottom sheet of showSimpleBottomSheet: a drag handle, an
// optional title and the caller's body in a scrolling area, the whole at
// most 90 % of the window high. A tap outside or a drag down dismisses it.
ModalRoute {
    id: route

    property string title

    readonly property real maxSheetHeight: (Window.window ? Window.window.height : height) * 0.9

    anchors.fill: parent
    contentSlot: body
    stretchContentWidth: true

    Rectangle {
        objectName: "barrier"
        anchors.fill: parent
        color: ThemeExtensions.barrierColor

        MouseArea {
            anchors.fill: parent
            onClicked: route.dismissFromBarrier()
        }
    }

    // Takes the taps on the sheet itself, so they never reach the barrier.
    MouseArea {
        id: sheet

        property real dragOffset: 0
        readonly property real naturalHeight: handleArea.height + titleText.height + body.height

        objectName: "sheet"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Math.min(naturalHeight, route.maxSheetHeight)
        clip: true
        transform: Translate {
            y: sheet.dragOffset
        }

        // Rounded top corners, square bottom ones.
        Rectangle {
            objectName: "sheetBackground"
            anchors.fill: parent
            anchors.bottomMargin: -radius
            radius: ThemeExtensions.radiusXLarge
            color: ThemeExtensions.surfaceColor
        }

        Item {
            id: handleArea

            width: parent.width
            height: 36

            Rectangle {
                objectName: "dragHandle"
                anchors.centerIn: parent
                width: 40
                height: 4
                radius: 2
                color: ThemeExtensions.dividerColor
            }
        }

        Text {
            id: titleText

            objectName: "sheetTitle"
            y: handleArea.height
            width: parent.width
            height: visible ? implicitHeight : 0
            visible: route.title.length > 0
            leftPadding: 16
            rightPadding: 16
            bottomPadding: 8
            text: route.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: ThemeExtensions.textPrimary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeLarge)
            font.weight: Font.DemiBold
        }

        Flickable {
            id: scroller

            objectName: "sheetScroller"
            y: titleText.y + titleText.height
            width: parent.width
            height: Math.max(0, sheet.height - y)
            contentWidth: width
            contentHeight: body.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentHeight > height
            ScrollBar.vertical: ScrollBar {}

            Item {
                id: body

                objectName: "sheetBody"
                width: scroller.width
                height: childrenRect.height
            }
        }

        DragHandler {
            target: null
            xAxis.enabled: false
            onTranslationChanged: if (active) sheet.dragOffset = Math.max(0, translation.y)
            onActiveChanged: {
                if (active) return;
                // Dragged more than half way down, or flung down: dismissed.
                if (sheet.dragOffset > sheet.height / 2 || centroid.velocity.y > 700) route.close();
                else sheet.dragOffset = 0;
            }
        }
    }
}

import QtQuick
import Brevant

// A page's body kept inside the window's safe area: its child is inset by
// the safe area on the left, top and right, and at the bottom only with
// `includeBottomInset` (pages whose bottom bar already adds the inset clear
// it). A desktop window has no safe-area insets, so the insets are 0 unless
// the window reports some.
Item {
    id: body

    default property alias child: content.data
    property bool includeBottomInset: true
    // The window's safe-area insets.
    property real safeLeft: 0
    property real safeTop: 0
    property real safeRight: 0
    property real safeBottom: 0

    implicitWidth: content.childrenRect.width + safeLeft + safeRight
    implicitHeight: content.childrenRect.height + content.anchors.topMargin + content.anchors.bottomMargin

    Item {
        id: content

        objectName: "safePageContent"
        anchors.fill: parent
        anchors.leftMargin: body.safeLeft
        anchors.topMargin: body.safeTop
        anchors.rightMargin: body.safeRight
        anchors.bottomMargin: body.includeBottomInset ? body.safeBottom : 0
    }
}

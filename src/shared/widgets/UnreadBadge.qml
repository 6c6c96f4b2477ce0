import QtQuick
import Brevant

// A view (an icon in practice) with the red unread count over its top-right
// corner, 4 outside it on both axes; the view alone while the count is 0 or
// less. The badge may reach past the view's bounds: nothing clips it.
//     UnreadBadge { count: 5; AppIcon { icon: "personOutline" } }
Item {
    id: holder

    // The view that carries the badge.
    default property alias child: content.data
    property int count: 0

    implicitWidth: content.childrenRect.width
    implicitHeight: content.childrenRect.height
    clip: false

    Item {
        id: content

        anchors.fill: parent
    }

    CountBadge {
        objectName: "unreadBadge"
        x: holder.width + 4 - width
        y: -4
        count: holder.count
        fontWeight: Font.Bold
        lineHeight: 1
    }
}

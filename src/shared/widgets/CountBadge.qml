import QtQuick
import QtQuick.Controls.Basic
import Brevant

// The kit's red count badge: the count up to 99, "99+" from 100 on, in
// white on #F56C6C with corners of 8, 4 of padding at the sides and 1 above
// and below, at least 16 wide. Hidden for a count of 0 or less.
Rectangle {
    id: badge

    property int count: 0
    property int fontWeight: Font.Bold
    property real lineHeight: 1
    property real minimumHeight: 16

    visible: count > 0
    width: Math.max(16, label.implicitWidth + 8)
    height: Math.max(minimumHeight, label.implicitHeight + 2)
    radius: 8
    color: "#F56C6C"

    Label {
        id: label

        objectName: "countBadgeText"
        anchors.centerIn: parent
        text: KitRules.badgeText(badge.count)
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 10
        font.weight: badge.fontWeight
        lineHeight: badge.lineHeight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}

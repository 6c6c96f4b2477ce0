import QtQuick
import Brevant

// The search entry atop the conversation and contact lists: not a field but
// a placeholder ("搜索" beside a search icon) that calls `tapCallback` when
// tapped anywhere, by Enter or Space while focused, or by assistive
// technology's press; it reads as the button "搜索".
Item {
    id: bar

    // function()
    property var tapCallback: null

    function press() {
        if (typeof tapCallback === "function")
            tapCallback();
    }

    implicitWidth: box.implicitWidth + 32
    implicitHeight: box.implicitHeight + 16
    width: parent ? parent.width : implicitWidth
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: "搜索"
    Accessible.onPressAction: press()
    Keys.onReturnPressed: press()
    Keys.onEnterPressed: press()
    Keys.onSpacePressed: press()

    Rectangle {
        id: box

        objectName: "searchBox"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        implicitWidth: content.implicitWidth + 24
        implicitHeight: content.implicitHeight + 20
        radius: 8
        color: ThemeExtensions.backgroundColor
        border.width: bar.activeFocus ? 2 : 0
        border.color: ThemeExtensions.primaryColor

        Row {
            id: content

            x: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: "search"
                size: 20
                color: ThemeExtensions.textTertiary
            }

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "搜索"
                color: ThemeExtensions.textTertiary
                font.pixelSize: 14
            }
        }
    }

    TapHandler {
        onTapped: bar.press()
    }
}

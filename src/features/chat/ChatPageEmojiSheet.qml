import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Brevant

// The chat screen's emoji sheet: a 10-column grid of the open tab's emoji
// over a bar of tabs (the recent picks, then the categories), opening on the
// smileys. A tap closes the sheet with the emoji; the chat screen puts it
// into the input. Nothing here takes the focus, so the input keeps its
// selection while the sheet is open.
FocusScope {
    id: sheet

    readonly property int columns: 10
    readonly property real emojiSize: Math.min(34, width / columns)
    readonly property real windowHeight: Window.window ? Window.window.height : 700
    property int currentTab: picker.initialTab
    // The desktop's colour emoji; where it is missing, the usual font fallback.
    readonly property string emojiFamily: "Noto Color Emoji"
    readonly property var shownEmojis: currentTab === 0 ? picker.recents : picker.emojisOf(currentTab)

    objectName: "chatPageEmojiSheet"
    height: Math.min(windowHeight / 2, 350)
    activeFocusOnTab: false

    ChatPageEmojiPicker {
        id: picker
    }

    function pick(emoji) {
        picker.remember(emoji);
        ModalRoute.close(emoji);
    }

    GridView {
        id: grid

        objectName: "emojiGrid"
        anchors.top: parent.top
        anchors.bottom: tabBar.top
        width: parent.width
        clip: true
        cellWidth: width / sheet.columns
        cellHeight: cellWidth
        boundsBehavior: Flickable.StopAtBounds
        model: sheet.shownEmojis
        activeFocusOnTab: false
        ScrollBar.vertical: ScrollBar {}

        delegate: AbstractButton {
            id: cell

            required property string modelData

            objectName: "emoji_" + modelData
            width: grid.cellWidth
            height: grid.cellHeight
            focusPolicy: Qt.NoFocus
            onClicked: sheet.pick(cell.modelData)
            Accessible.role: Accessible.Button
            Accessible.name: cell.modelData
            Accessible.onPressAction: sheet.pick(cell.modelData)

            background: Rectangle {
                radius: 6
                color: cell.down || cell.hovered ? ThemeExtensions.dividerColor : "transparent"
            }

            contentItem: Text {
                text: cell.modelData
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.family: sheet.emojiFamily
                font.pixelSize: Math.round(sheet.emojiSize * 0.8)
                Accessible.ignored: true
            }
        }
    }

    Label {
        objectName: "noRecents"
        anchors.centerIn: grid
        visible: sheet.currentTab === 0 && picker.recents.length === 0
        text: "No Recents"
        color: ThemeExtensions.textTertiary
        font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
    }

    // The category bar: no search, no backspace.
    Rectangle {
        id: tabBar

        objectName: "emojiTabBar"
        anchors.bottom: parent.bottom
        width: parent.width
        height: 44
        color: ThemeExtensions.backgroundColor

        Row {
            anchors.fill: parent

            Repeater {
                model: picker.tabs

                delegate: AbstractButton {
                    id: tab

                    required property var modelData
                    required property int index
                    readonly property bool current: sheet.currentTab === index

                    objectName: "emojiTab_" + modelData.key
                    width: tabBar.width / picker.tabs.length
                    height: tabBar.height
                    focusPolicy: Qt.NoFocus
                    checkable: false
                    onClicked: sheet.currentTab = index
                    Accessible.role: Accessible.PageTab
                    Accessible.name: modelData.label
                    Accessible.selected: current
                    Accessible.onPressAction: sheet.currentTab = index

                    contentItem: Text {
                        text: tab.modelData.icon
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.family: sheet.emojiFamily
                        font.pixelSize: 20
                        opacity: tab.current ? 1 : 0.5
                        Accessible.ignored: true
                    }

                    Rectangle {
                        anchors.bottom: parent.bottom
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: parent.width * 0.6
                        height: 2
                        visible: tab.current
                        color: ThemeExtensions.primaryColor
                    }
                }
            }
        }
    }
}

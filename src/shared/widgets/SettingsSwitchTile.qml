import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// A settings row with a switch: the title, an optional subtitle under it,
// and a switch that shows `value`. Toggling it, or tapping the row, calls
// `changedCallback` with the new value; the caller changes `value`.
AbstractButton {
    id: tile

    property string title
    property string subtitle
    property bool value: false
    // function(value)
    property var changedCallback: null

    leftPadding: 16
    rightPadding: 16
    topPadding: 8
    bottomPadding: 8
    // Tab stops at the switch, which assistive technology meets in the row's place.
    focusPolicy: Qt.NoFocus
    Accessible.ignored: true
    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: Math.max(subtitle.length > 0 ? 72 : 56, contentItem.implicitHeight + topPadding + bottomPadding)
    width: parent ? parent.width : implicitWidth

    function change(newValue) {
        if (typeof changedCallback === "function")
            changedCallback(newValue);
    }

    onClicked: change(!value)

    background: Item {}

    contentItem: RowLayout {
        spacing: 16

        Column {
            Layout.fillWidth: true
            spacing: 2

            Text {
                objectName: "switchTitle"
                Accessible.ignored: true
                width: parent.width
                text: tile.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: ThemeExtensions.textPrimary
                font.pixelSize: Math.round(ThemeExtensions.fontSizeLarge)
            }

            Text {
                objectName: "switchSubtitle"
                Accessible.ignored: true
                width: parent.width
                visible: tile.subtitle.length > 0
                text: tile.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: ThemeExtensions.textTertiary
                font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
            }
        }

        AppSwitch {
            objectName: "tileSwitch"
            value: tile.value
            changedCallback: newValue => tile.change(newValue)
            Accessible.name: tile.title
            Accessible.description: tile.subtitle
        }
    }
}

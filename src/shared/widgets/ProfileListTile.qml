import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// A row of the profile pages, on the surface colour. Given both a
// `switchValue` and a `switchChangedCallback` it is a switch row: the title
// and a switch showing the value; toggling it, or tapping the row, calls the
// callback with the new value. Otherwise it is a plain row: the title and
// `trailing` (a right chevron when none), and a tap calls `tapCallback`.
// The control's horizontal padding is the row's content padding.
AbstractButton {
    id: tile

    property string title
    // A view at the end of a plain row, or none for the chevron.
    property Component trailing: null
    // function()
    property var tapCallback: null
    // true / false, or none.
    property var switchValue: undefined
    // function(value)
    property var switchChangedCallback: null

    // How wide the title would be, unwrapped: a trailing value leaves it room.
    readonly property real titleWidth: titleText.implicitWidth
    readonly property bool isSwitchRow: (switchValue === true || switchValue === false)
                                        && typeof switchChangedCallback === "function"

    leftPadding: 16
    rightPadding: 16
    topPadding: 8
    bottomPadding: 8
    // Tab stops at a switch row's switch.
    focusPolicy: isSwitchRow ? Qt.NoFocus : Qt.TabFocus
    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: Math.max(56, contentItem.implicitHeight + topPadding + bottomPadding)
    width: parent ? parent.width : implicitWidth

    onClicked: {
        if (isSwitchRow)
            switchChangedCallback(!switchValue);
        else if (typeof tapCallback === "function")
            tapCallback();
    }
    // Assistive technology meets a switch row as its switch (named by the
    // title, below); a plain row is a button whose press is a click.
    Accessible.name: title
    Accessible.ignored: isSwitchRow
    Accessible.onPressAction: if (enabled) clicked()

    background: Rectangle {
        color: ThemeExtensions.surfaceColor
    }

    contentItem: RowLayout {
        spacing: 16

        Text {
            id: titleText

            objectName: "tileTitle"
            Accessible.ignored: true
            Layout.fillWidth: true
            text: tile.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: ThemeExtensions.textPrimary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeLarge)
        }

        Loader {
            objectName: "tileTrailing"
            active: !tile.isSwitchRow
            visible: active
            sourceComponent: tile.trailing !== null ? tile.trailing : chevron
        }

        AppSwitch {
            objectName: "tileSwitch"
            visible: tile.isSwitchRow
            value: tile.switchValue === true
            changedCallback: value => tile.switchChangedCallback(value)
            Accessible.name: tile.title
        }
    }

    Component {
        id: chevron

        AppIcon {
            objectName: "chevron"
            icon: "chevronRight"
            color: ThemeExtensions.textTertiary
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// A row of a settings menu, on the list's own colour: an optional leading
// icon (`icon.name`: an AppIcon name or path data), the title, and
// `trailing` (a right chevron when none). A tap calls `tapCallback`.
AbstractButton {
    id: item

    property string title
    property Component trailing: null
    // function()
    property var tapCallback: null
    // A text style ({font, color}, e.g. a ThemeExtensions style) for the title, or none.
    property var titleStyle: null

    leftPadding: 16
    rightPadding: 16
    topPadding: 8
    bottomPadding: 8
    focusPolicy: Qt.TabFocus
    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: Math.max(56, contentItem.implicitHeight + topPadding + bottomPadding)
    width: parent ? parent.width : implicitWidth

    onClicked: {
        if (typeof tapCallback === "function")
            tapCallback();
    }
    Accessible.name: title
    // Qt's own press action of a button does not click it.
    Accessible.onPressAction: if (enabled) clicked()

    background: Item {}

    contentItem: RowLayout {
        spacing: 16

        AppIcon {
            objectName: "menuIcon"
            visible: item.icon.name.length > 0
            icon: item.icon.name
            color: ThemeExtensions.textSecondary
        }

        Text {
            objectName: "menuTitle"
            Layout.fillWidth: true
            text: item.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: item.titleStyle && item.titleStyle.color !== undefined ? item.titleStyle.color
                                                                          : ThemeExtensions.textPrimary
            font: item.titleStyle && item.titleStyle.font !== undefined ? item.titleStyle.font : rowFont.font
        }

        Loader {
            objectName: "menuTrailing"
            sourceComponent: item.trailing !== null ? item.trailing : chevron
        }
    }

    Text {
        id: rowFont

        visible: false
        font.pixelSize: Math.round(ThemeExtensions.fontSizeLarge)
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

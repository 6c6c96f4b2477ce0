import QtQuick
import QtQuick.Controls.Basic
import Brevant

// A one-line search field on the surface colour, without an outline. While
// it holds text, a clear and a search button stand at its end. Each edit by
// the user calls `changedCallback` with the new text, at once; the clear
// button empties the field and calls `clearCallback` instead. Enter and the
// search button call `searchCallback` (the button is disabled without one).
TextField {
    id: field

    property string hintText
    // function(text)
    property var changedCallback: null
    // function()
    property var clearCallback: null
    // function()
    property var searchCallback: null
    property bool autofocus: false

    readonly property bool hasText: text.length > 0

    leftPadding: 12
    rightPadding: 12 + (hasText ? buttons.width + 4 : 0)
    topPadding: 8
    bottomPadding: 8
    verticalAlignment: TextInput.AlignVCenter
    color: ThemeExtensions.textPrimary
    selectionColor: ThemeExtensions.primaryColor
    font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
    placeholderText: hintText
    placeholderTextColor: ThemeExtensions.textTertiary
    Accessible.name: hintText

    Component.onCompleted: {
        if (autofocus)
            forceActiveFocus();
    }
    onTextEdited: {
        if (typeof changedCallback === "function")
            changedCallback(text);
    }
    onAccepted: {
        if (typeof searchCallback === "function")
            searchCallback();
    }

    background: Rectangle {
        implicitWidth: 200
        radius: 8
        color: ThemeExtensions.surfaceColor
    }

    Row {
        id: buttons

        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        visible: field.hasText

        IconButton {
            objectName: "clearButton"
            icon.name: "clear"
            icon.width: 20
            icon.height: 20
            padding: 0
            tooltip: "清除"
            onClicked: {
                field.clear();
                if (typeof field.clearCallback === "function")
                    field.clearCallback();
            }
        }

        IconButton {
            objectName: "searchButton"
            icon.name: "search"
            icon.width: 20
            icon.height: 20
            padding: 0
            tooltip: "搜索"
            enabled: typeof field.searchCallback === "function"
            onClicked: field.searchCallback()
        }
    }
}

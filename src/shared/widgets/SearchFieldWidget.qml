import QtQuick
import QtQuick.Controls.Basic
import Brevant

// A rounded search field for a coloured title bar: white text on white at
// 20 %, a search icon before the text and, while there is text, a clear
// button after it (`contentColor` replaces the white on a light bar). `text` is the field's text; the caller may set it and
// reads back what the user types. Each edit by the user calls
// `changedCallback` with the new text at once (callers that want a delay
// add their own); the clear button empties the field and then calls
// `clearCallback`.
Rectangle {
    id: field

    property string text
    property string hintText
    // function(text)
    property var changedCallback: null
    // function()
    property var clearCallback: null

    property color contentColor: "white"

    readonly property bool hasText: text.length > 0
    readonly property color mutedColor: Qt.rgba(contentColor.r, contentColor.g, contentColor.b, 0.7)

    implicitWidth: 240
    implicitHeight: 40
    radius: 20
    color: Qt.rgba(contentColor.r, contentColor.g, contentColor.b, 0.2)

    // The editor and `text` follow each other, so that neither side's change is lost.
    onTextChanged: {
        if (input.text !== text)
            input.text = text;
    }

    AppIcon {
        id: searchIcon

        objectName: "searchFieldIcon"
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        icon: "search"
        size: 20
        color: field.mutedColor
    }

    TextField {
        id: input

        objectName: "searchFieldInput"
        anchors.left: searchIcon.right
        anchors.leftMargin: 8
        anchors.right: clearButton.visible ? clearButton.left : parent.right
        anchors.rightMargin: clearButton.visible ? 4 : 16
        anchors.verticalCenter: parent.verticalCenter
        leftPadding: 0
        rightPadding: 0
        topPadding: 10
        bottomPadding: 10
        background: null
        verticalAlignment: TextInput.AlignVCenter
        color: field.contentColor
        selectionColor: Qt.rgba(field.contentColor.r, field.contentColor.g, field.contentColor.b, 0.4)
        selectedTextColor: field.contentColor
        placeholderText: field.hintText
        placeholderTextColor: field.mutedColor
        font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
        Accessible.name: field.hintText
        Component.onCompleted: text = field.text
        onTextChanged: {
            if (field.text !== text)
                field.text = text;
        }
        onTextEdited: {
            if (typeof field.changedCallback === "function")
                field.changedCallback(text);
        }
    }

    IconButton {
        id: clearButton

        objectName: "searchFieldClear"
        anchors.right: parent.right
        // 16 to the icon, less the button's own padding.
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        visible: field.hasText
        padding: 2
        icon.name: "clear"
        icon.width: 18
        icon.height: 18
        icon.color: field.mutedColor
        tooltip: "清除"
        Accessible.name: "清除"
        onClicked: {
            input.clear();
            if (typeof field.clearCallback === "function")
                field.clearCallback();
        }
    }
}

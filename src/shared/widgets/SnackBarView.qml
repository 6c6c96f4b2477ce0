import QtQuick
import Brevant

// One snack bar, an entry of the window's outermost overlay layer: plain
// text on a coloured bar, 16 from the window's left, right and bottom edges.
// It appears already fully shown; SnackBarQueue takes it away. Assistive
// technology meets it as an alert that reads its text.
Rectangle {
    id: snackBar

    required property string message
    // An on-screen keyboard raises the bar above it.
    property real keyboardInset: Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0
    property real bottomPadding: 0

    // The queue takes a bar off its layer before deleting it.
    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.leftMargin: SnackBarQueue.edgeMargin
    anchors.rightMargin: SnackBarQueue.edgeMargin
    anchors.bottomMargin: SnackBarQueue.bottomMargin(keyboardInset, bottomPadding)
    implicitHeight: label.implicitHeight + 28
    radius: 4
    Accessible.role: Accessible.AlertMessage
    Accessible.name: message

    Text {
        id: label

        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        verticalAlignment: Text.AlignVCenter
        text: snackBar.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: ThemeExtensions.theme.colorScheme.onPrimary
        font.pixelSize: 14
        Accessible.ignored: true
    }
}

import QtQuick
import QtQuick.Controls.Basic
import Brevant

// Every greeting of a friend request, oldest first, "我: " before the
// signed-in user's lines and "TA: " before the other side's; "关闭", Enter
// or Escape close it.
DialogFrame {
    id: dialog

    // [{label, own, message}]
    property var entries: []

    title: "所有消息"
    focus: true
    bodyWidthHint: 300
    Accessible.role: Accessible.Dialog
    Accessible.name: title

    Keys.onPressed: event => {
        event.accepted = !event.isAutoRepeat && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                                                 || event.key === Qt.Key_Escape);
        if (event.accepted)
            ModalRoute.close();
    }

    ListView {
        objectName: "friendApplyMessages"
        width: 300
        height: 300
        clip: true
        model: dialog.entries
        boundsBehavior: Flickable.StopAtBounds
        Accessible.role: Accessible.List
        Accessible.name: "所有消息"

        delegate: Column {
            required property var modelData
            required property int index

            width: ListView.view.width

            Rectangle {
                objectName: "messageDivider"
                visible: index > 0
                width: parent.width
                height: 1
                color: "#EEEEEE"
            }

            Row {
                topPadding: 8
                bottomPadding: 8
                width: parent.width

                Label {
                    id: writer

                    text: modelData.label
                    textFormat: Text.PlainText
                    color: modelData.own ? ThemeExtensions.primaryColor : "grey"
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                    font.bold: true
                    Accessible.ignored: true
                }

                Label {
                    objectName: "messageText"
                    width: parent.width - writer.width
                    text: modelData.message
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: ThemeExtensions.textPrimary
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                    Accessible.name: modelData.label + modelData.message
                }
            }
        }

        ScrollBar.vertical: ScrollBar {}
    }

    actions: [
        DialogTextButton {
            objectName: "closeButton"
            text: "关闭"
            onClicked: ModalRoute.close()
        }
    ]
}

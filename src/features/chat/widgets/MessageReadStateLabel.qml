import QtQuick
import QtQuick.Controls.Basic
import Brevant

// Whether anybody has read one of the user's own messages: "未读", or once
// somebody has, "已读" (one-to-one) or "N 人已读" (group). A read label opens
// the list of who read it.
Item {
    id: label

    property string conversationId
    property string messageId
    // The larger of the message's own count and the conversation's latest.
    property int readCount
    property bool isGroupChat

    readonly property bool read: readCount > 0
    readonly property string text: !read ? "未读" : isGroupChat ? readCount + " 人已读" : "已读"

    function showReadReceiptsDialog() {
        DialogUtils.showDialog(label, receiptsDialog, true, {
            "conversationId": label.conversationId,
            "messageId": label.messageId
        });
    }

    implicitWidth: shown.implicitWidth
    implicitHeight: shown.implicitHeight
    Accessible.role: read ? Accessible.Button : Accessible.StaticText
    Accessible.name: text
    Accessible.onPressAction: if (read) showReadReceiptsDialog()

    Text {
        id: shown

        text: label.text
        color: label.read ? ThemeExtensions.textSecondary : ThemeExtensions.textTertiary
        font.pixelSize: 11
        Accessible.ignored: true
    }

    // A read label takes every tap on it; "未读" takes none.
    MouseArea {
        objectName: "readStateArea"
        anchors.fill: parent
        enabled: label.read
        cursorShape: Qt.PointingHandCursor
        onClicked: label.showReadReceiptsDialog()
    }

    Component {
        id: receiptsDialog

        ReadReceiptsDialog {}
    }
}

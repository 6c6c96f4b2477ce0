import QtQuick
import QtQuick.Controls.Basic
import Brevant

// A call record in a chat, one centred line: a telephone (or a camera, for
// a video call) and what happened to the call, told from the reader's side,
// with the talk time of a call that ended after it connected.
Row {
    id: call

    // "video" is a video call; anything else a voice call.
    property string callType: "voice"
    // The record's call signal ("callInvite" ... "callNoAnswer"), "call", or empty.
    property string type
    // The signed-in user sent the record.
    property bool isMine
    // Whole seconds of talk; undefined for none.
    property var duration

    readonly property string line: CallRecordText.line(callType, type, isMine, duration)

    spacing: 6
    Accessible.role: Accessible.StaticText
    Accessible.name: line

    AppIcon {
        anchors.verticalCenter: parent.verticalCenter
        icon: call.callType === "video" ? "M3 7 H15 V17 H3 Z M15 10 L21 7 V17 L15 14"
                                        : "M5 4 L9 4 L11 9 L8.5 10.5 C9.5 12.5 11.5 14.5 13.5 15.5 L15 13 L20 15 L20 19 C12 20 4 12 5 4 Z"
        color: ThemeExtensions.textSecondary
        size: 16
    }

    Label {
        objectName: "callRecordLine"
        anchors.verticalCenter: parent.verticalCenter
        text: call.line
        textFormat: Text.PlainText
        color: ThemeExtensions.textSecondary
        font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
        // The row carries the name.
        Accessible.ignored: true
    }
}

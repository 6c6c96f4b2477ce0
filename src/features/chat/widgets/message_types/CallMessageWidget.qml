import QtQuick
import QtQuick.Layouts
import Brevant

// A call record inside a message: a telephone (or camera, for a video
// call) and what happened, with the talk time when there is one. Its line
// is made from the record's four inputs.
RowLayout {
    id: call

    // "voice" or "video".
    property string callType: "voice"
    // The call signal the record keeps ("callInvite" ... "callNoAnswer").
    property string signalType
    property bool isOwn
    // Whole seconds of talk; undefined for none.
    property var duration

    // What happened ("[通话] 已接通", "[通话] 视频通话 1:05"...).
    readonly property string line: MessageContentDispatch.callLine(callType, signalType, duration)

    spacing: 6
    Accessible.role: Accessible.StaticText
    Accessible.name: line

    AppIcon {
        icon: call.callType === "video" ? "M3 7 H15 V17 H3 Z M15 10 L21 7 V17 L15 14"
                                        : "M5 4 L9 4 L11 9 L8.5 10.5 C9.5 12.5 11.5 14.5 13.5 15.5 L15 13 L20 15 L20 19 C12 20 4 12 5 4 Z"
        color: call.isOwn ? "white" : ThemeExtensions.textPrimary
        size: 18
    }

    Text {
        text: call.line
        textFormat: Text.PlainText
        color: call.isOwn ? "white" : ThemeExtensions.textPrimary
        font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
    }
}

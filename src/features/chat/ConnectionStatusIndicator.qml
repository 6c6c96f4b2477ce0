import QtQuick
import QtQuick.Controls.Basic
import Brevant

// The messages tab's title: "消息" in bold while connected; otherwise
// "连接中...", and a tap, Enter or Space (Tab reaches it then) or
// assistive technology's press starts a new connection. The root is a
// plain item: a text item always reads as static text, never as the button
// it is while not connected.
Item {
    id: indicator

    property int status: WebSocketProvider.WebSocketStatus.disconnected
    readonly property bool connected: status === WebSocketProvider.WebSocketStatus.connected
    readonly property string text: connected ? "消息" : "连接中..."

    signal retry

    function press() {
        if (!connected)
            retry();
    }

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    activeFocusOnTab: !connected

    Accessible.role: connected ? Accessible.StaticText : Accessible.Button
    Accessible.name: text
    Accessible.description: connected ? "" : "重新连接"
    Accessible.onPressAction: press()
    Keys.onReturnPressed: press()
    Keys.onEnterPressed: press()
    Keys.onSpacePressed: press()

    Label {
        id: label

        anchors.fill: parent
        text: indicator.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        verticalAlignment: Text.AlignVCenter
        color: ThemeProvider.isLandscape ? ThemeExtensions.textPrimary : ThemeExtensions.surfaceColor
        font.pixelSize: Math.round(ThemeExtensions.fontSizeLarge)
        font.weight: indicator.connected ? Font.Bold : Font.Normal
        font.underline: indicator.activeFocus
        Accessible.ignored: true
    }

    TapHandler {
        enabled: !indicator.connected
        onTapped: indicator.retry()
    }
}

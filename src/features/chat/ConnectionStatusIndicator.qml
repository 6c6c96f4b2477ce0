import QtQuick
import QtQuick.Controls.Basic
import Brevant

// The messages tab's title: "消息" in bold while connected; otherwise
// "连接中...", and a tap starts a new connection.
Label {
    id: indicator

    property int status: WebSocketProvider.WebSocketStatus.disconnected
    readonly property bool connected: status === WebSocketProvider.WebSocketStatus.connected

    signal retry

    text: connected ? "消息" : "连接中..."
    textFormat: Text.PlainText
    elide: Text.ElideRight
    maximumLineCount: 1
    verticalAlignment: Text.AlignVCenter
    color: ThemeProvider.isLandscape ? ThemeExtensions.textPrimary : ThemeExtensions.surfaceColor
    font.pixelSize: Math.round(ThemeExtensions.fontSizeLarge)
    font.weight: connected ? Font.Bold : Font.Normal

    Accessible.role: connected ? Accessible.StaticText : Accessible.Button
    Accessible.name: text
    Accessible.description: connected ? "" : "重新连接"
    Accessible.onPressAction: if (!indicator.connected) indicator.retry()

    TapHandler {
        enabled: !indicator.connected
        onTapped: indicator.retry()
    }
}

import QtQuick
import QtQuick.Controls.Basic
import Brevant

// Server HTML shown as formatted text: active content removed, images from
// the server's files. Qt's rich-text engine runs no script and a link does
// nothing here. HTML that leaves nothing to show takes no room.
//     HtmlContent { html: notice.content; font.pixelSize: 14; color: ThemeExtensions.textPrimary; lineHeight: 1.6 }
Item {
    id: content

    property string html
    // The base text style.
    property alias font: body.font
    property alias color: body.color
    property alias lineHeight: body.lineHeight

    readonly property string prepared: HtmlContentText.prepared(html)
    readonly property bool empty: prepared.trim().length === 0

    implicitWidth: empty ? 0 : body.implicitWidth
    implicitHeight: empty ? 0 : body.implicitHeight

    Label {
        id: body

        objectName: "htmlBody"
        width: parent.width
        visible: !content.empty
        text: content.empty ? "" : content.prepared
        textFormat: Text.RichText
        wrapMode: Text.Wrap
        color: ThemeExtensions.textPrimary
        font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
    }
}

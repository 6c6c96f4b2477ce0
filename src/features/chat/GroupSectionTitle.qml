import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// The title over a card of rows on the group management pages.
Label {
    Layout.fillWidth: true
    topPadding: 16
    bottomPadding: 8
    leftPadding: 4
    textFormat: Text.PlainText
    elide: Text.ElideRight
    color: ThemeExtensions.textTertiary
    font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
}

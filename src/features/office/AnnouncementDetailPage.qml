import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// One announcement, opened from the list with its `item`: the title in the
// app bar and the body as plain text.
Rectangle {
    id: page

    // An AnnouncementItem.
    property var item

    color: ThemeExtensions.surfaceColor

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: page.item ? page.item.title : ""
        }

        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth

            Label {
                objectName: "detailText"
                width: parent.width
                padding: 16
                text: page.item ? HtmlContentText.plainText(page.item.content) : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: ThemeExtensions.textPrimary
                font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
            }
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// A document bundled with the client (user agreement, privacy policy, ...),
// shown as formatted text under its title.
Rectangle {
    id: page

    property string title
    // The document's path among the assets: "assets/md/privacy_policy.md".
    property string document

    color: ThemeExtensions.backgroundColor

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: page.title
        }

        Flickable {
            id: scroller

            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: body.implicitHeight + 32
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Label {
                id: body

                objectName: "markdownBody"
                x: 16
                y: 16
                width: scroller.width - 32
                wrapMode: Text.Wrap
                textFormat: Text.MarkdownText
                text: AppAssets.readText(page.document)
                color: ThemeExtensions.textPrimary
                font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
            }
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// One message on a page of its own as formatted Markdown: the whole text of a
// long message, or a summary of any other kind. The page slides up from one
// page height below when it opens; its close button pops it. The text can be
// selected and scrolled; links in it do nothing.
Rectangle {
    id: page

    // The MessageModel shown.
    property var message

    // Raised as the message's pictures reach the file cache, which they are shown from.
    property int picturesRevision: 0
    readonly property string html: {
        page.picturesRevision;
        return FullscreenMessageViewerText.htmlFor(page.message, ThemeExtensions.textPrimary,
                                                   ThemeExtensions.textSecondary,
                                                   ThemeProvider.isDarkMode ? "#424242" : "#EEEEEE");
    }

    color: ThemeExtensions.backgroundColor

    Component.onCompleted: FullscreenMessageViewerText.fetchPictures(page, page.message)

    Connections {
        target: FullscreenMessageViewerText

        function onPicturesArrived() {
            page.picturesRevision++;
        }
    }

    // The entrance: from one page height below (1) to its place (0).
    property real entrance: 1

    transform: Translate {
        y: page.entrance * page.height
    }

    NumberAnimation on entrance {
        objectName: "viewerEntrance"
        from: 1
        to: 0
        duration: 300
        easing.type: Easing.OutCubic
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "预览"
            leading: Component {
                IconButton {
                    objectName: "viewerCloseButton"
                    padding: 12
                    icon.name: "close"
                    icon.color: ThemeProvider.isLandscape ? ThemeExtensions.textPrimary : ThemeExtensions.surfaceColor
                    tooltip: "关闭"
                    Accessible.name: "关闭"
                    onClicked: CustomNavigator.of().pop()
                }
            }
        }

        SafePageBody {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Flickable {
                id: scroller

                objectName: "viewerScroller"
                anchors.fill: parent
                clip: true
                contentWidth: width
                contentHeight: body.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                TextEdit {
                    id: body

                    objectName: "viewerText"
                    width: scroller.width
                    padding: 16
                    readOnly: true
                    selectByMouse: true
                    persistentSelection: true
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.RichText
                    text: page.html
                    color: ThemeExtensions.textPrimary
                    selectionColor: ThemeExtensions.primaryColor
                    font.pixelSize: 18
                    // Links are shown, never followed.
                    onLinkActivated: link => {}
                    Accessible.role: Accessible.StaticText
                    Accessible.name: body.getText(0, body.length)
                    Accessible.readOnly: true
                }
            }
        }
    }
}

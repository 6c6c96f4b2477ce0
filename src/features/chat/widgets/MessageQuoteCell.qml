import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Brevant

// A quoted message on a small card: who sent it and when, then a preview by
// kind (a picture or video thumbnail, a playable voice note, a file with its
// cache state, or one summary line). Under a reply it takes the own-side
// colours when the reply is the user's; above the input it has a close
// button ("取消引用"). The card's tap runs onTap, except for voice notes and
// files, whose views take their own taps.
Item {
    id: cell

    // The quoted message (a MessageModel value).
    property var message
    // function(), or null.
    property var onTap: null
    // function(), or null: with one the close button is shown.
    property var onClose: null
    // function(point), or null: a long press on the voice or file view, at its place in the window.
    property var onLongPressAt: null
    property bool isOwn
    property real borderRadius: 6
    // Under a reply: {topLeft, topRight, bottomLeft, bottomRight}, each 0 or
    // the radius, so that bubble and card make one shape; else every corner
    // takes borderRadius.
    property var cornerRadii: undefined

    readonly property alias content: content
    readonly property int closeReserve: typeof onClose === "function" ? 26 : 0
    readonly property color primaryText: isOwn ? "white" : ThemeExtensions.textPrimary
    readonly property color secondaryText: isOwn ? Qt.rgba(1, 1, 1, 0.7) : ThemeExtensions.textSecondary
    readonly property color cardColor: isOwn ? Qt.alpha(ThemeExtensions.primaryColor, 0.5)
                                             : ThemeProvider.isDarkMode ? Qt.rgba(1, 1, 1, 0.3) : Qt.rgba(0, 0, 0, 0.1)
    readonly property bool cardTaps: content.kind !== "audio" && content.kind !== "file"

    function tap() {
        if (cardTaps && typeof cell.onTap === "function")
            cell.onTap();
    }

    implicitWidth: card.implicitWidth
    implicitHeight: card.implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: "引用 " + content.senderName + "：" + content.summary
    Accessible.onPressAction: tap()

    MessageQuoteCellContent {
        id: content

        message: cell.message
    }

    Control {
        id: card

        objectName: "quoteCard"
        width: Math.min(implicitWidth, 250)
        padding: 8

        // Under the content: taps on the header and on still previews reach
        // it; voice notes and files take their own, and the card none.
        background: MessageBubbleShape {
            objectName: "quoteCardShape"
            color: cell.cardColor
            cornerRadius: cell.cornerRadii ? Math.max(cell.cornerRadii.topLeft, cell.cornerRadii.topRight,
                                                      cell.cornerRadii.bottomLeft, cell.cornerRadii.bottomRight, 1)
                                           : cell.borderRadius
            topLeft: !cell.cornerRadii || cell.cornerRadii.topLeft > 0
            topRight: !cell.cornerRadii || cell.cornerRadii.topRight > 0
            bottomLeft: !cell.cornerRadii || cell.cornerRadii.bottomLeft > 0
            bottomRight: !cell.cornerRadii || cell.cornerRadii.bottomRight > 0

            MouseArea {
                id: cardArea

                objectName: "quoteCardArea"
                anchors.fill: parent
                enabled: cell.cardTaps
                onClicked: cell.tap()
            }

            Rectangle {
                anchors.fill: parent
                radius: cell.borderRadius
                color: Qt.rgba(0, 0, 0, 0.08)
                visible: cardArea.pressed
            }
        }

        // The header over the preview. The texts' widths, the preview's height
        // and the card's width round up to whole pixels.
        contentItem: Item {
            implicitWidth: Math.max(header.width, Math.ceil(previewLoader.width))
            implicitHeight: previewLoader.y + previewLoader.height

            // Its texts centred on it; with a close button, room for it past the time.
            Row {
                id: header

                spacing: 8
                rightPadding: cell.closeReserve > 0 ? 8 + cell.closeReserve : 0

                Label {
                    objectName: "quoteSender"
                    y: Math.round((parent.height - height) / 2)
                    width: Math.min(Math.ceil(implicitWidth), 160 - cell.closeReserve)
                    text: content.senderName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: cell.secondaryText
                    font.pixelSize: 12
                    font.weight: 600
                }

                Label {
                    objectName: "quoteTime"
                    y: Math.round((parent.height - height) / 2)
                    width: Math.ceil(implicitWidth)
                    text: content.timeText
                    color: cell.secondaryText
                    font.pixelSize: 10
                }
            }

            // Within the card's 250 less its padding.
            Loader {
                id: previewLoader

                objectName: "quotePreview"
                y: header.height + 5
                width: Math.min(item ? item.implicitWidth : 0, 234)
                height: item ? Math.ceil(item.implicitHeight) : 0
                sourceComponent: content.kind === "video" ? videoPreview
                               : content.kind === "image" ? imagePreview
                               : content.kind === "audio" ? audioPreview
                               : content.kind === "file" ? (content.fileSource.length > 0 ? filePreview : staticFile)
                               : summaryLine
            }
        }
    }

    IconButton {
        objectName: "quoteCloseButton"
        visible: cell.closeReserve > 0
        anchors.top: card.top
        anchors.right: card.right
        // A 16-pixel cross in the middle of a 26-pixel target.
        width: 26
        height: 26
        padding: 5
        icon.name: "close"
        icon.width: 16
        icon.height: 16
        icon.color: cell.secondaryText
        // A click leaves the focus where it was (the input field under the quote).
        focusPolicy: Qt.TabFocus
        tooltip: "取消引用"
        Accessible.role: Accessible.Button
        Accessible.name: "取消引用"
        onClicked: if (typeof cell.onClose === "function") cell.onClose()
    }

    Component {
        id: videoPreview

        Item {
            objectName: "quoteVideo"
            implicitWidth: 48
            implicitHeight: 48

            MImage {
                anchors.fill: parent
                visible: content.thumbnail.length > 0
                mode: MImage.Network
                url: content.thumbnail
                imageWidth: 48
                imageHeight: 48
                sourceSize: Qt.size(Math.ceil(48 * Screen.devicePixelRatio), Math.ceil(48 * Screen.devicePixelRatio))
                borderRadius: 6
            }

            // Top left to bottom right, from the theme's colour to green.
            Canvas {
                objectName: "quoteVideoPlaceholder"
                anchors.fill: parent
                visible: content.thumbnail.length === 0
                onPaint: {
                    const ctx = getContext("2d");
                    ctx.reset();
                    const fill = ctx.createLinearGradient(0, 0, width, height);
                    fill.addColorStop(0, Qt.alpha(ThemeExtensions.primaryColor, 0.784));
                    fill.addColorStop(1, Qt.alpha("#67C23A", 0.784));
                    ctx.fillStyle = fill;
                    ctx.beginPath();
                    ctx.roundedRect(0, 0, width, height, 6, 6);
                    ctx.fill();
                }
            }

            Rectangle {
                anchors.centerIn: parent
                width: 22
                height: 22
                radius: 11
                color: Qt.rgba(0, 0, 0, 0.45)

                AppIcon {
                    anchors.centerIn: parent
                    icon: "M8 5 L19 12 L8 19 Z"
                    size: 16
                    color: "white"
                }
            }
        }
    }

    Component {
        id: imagePreview

        Item {
            objectName: "quoteImage"
            readonly property bool progressive: content.imagePath.length === 0 && content.thumbnail.length > 0
                                                && content.url.length > 0
            readonly property bool empty: content.imagePath.length === 0 && content.thumbnail.length === 0
                                          && content.url.length === 0

            implicitWidth: 48
            implicitHeight: 48

            Rectangle {
                objectName: "quoteImagePlaceholder"
                anchors.fill: parent
                visible: parent.empty
                radius: 6
                color: Qt.rgba(0.5, 0.5, 0.5, 0.2)

                AppIcon {
                    anchors.centerIn: parent
                    icon: FileMessageTexts.iconPathOf("image")
                    size: 22
                    color: "grey"
                }
            }

            MImage {
                objectName: "quoteImageView"
                anchors.fill: parent
                visible: !parent.empty
                mode: parent.progressive ? MImage.Progressive : MImage.WithFallback
                path: content.imagePath
                url: content.url
                thumbnail: content.thumbnail
                bytes: content.bytes === undefined ? null : content.bytes
                imageWidth: 48
                imageHeight: 48
                sourceSize: Qt.size(Math.ceil(48 * Screen.devicePixelRatio), Math.ceil(48 * Screen.devicePixelRatio))
                borderRadius: 6
            }
        }
    }

    Component {
        id: audioPreview

        AudioMessageWidget {
            objectName: "quoteAudio"
            path: content.audioPath
            url: content.url
            duration: content.duration
            fileName: content.audioName
            isOwn: cell.isOwn
            onMenuRequest: typeof cell.onLongPressAt === "function" ? cell.onLongPressAt : (point => {})
        }
    }

    Component {
        id: filePreview

        MessageQuoteFilePreview {
            objectName: "quoteFile"
            source: content.fileSource
            fileName: content.fileName
            fileSize: content.fileSize
            messageId: cell.message ? cell.message.objectId : ""
            cellContent: content
            primaryText: cell.primaryText
            secondaryText: cell.secondaryText
            onLongPressAt: cell.onLongPressAt
        }
    }

    Component {
        id: staticFile

        // The icon and the name over the size, each centred on the row.
        Row {
            objectName: "quoteStaticFile"
            spacing: 8

            Rectangle {
                y: Math.round((parent.height - height) / 2)
                width: 40
                height: 40
                radius: 10
                color: ThemeExtensions.backgroundColor

                AppIcon {
                    anchors.centerIn: parent
                    icon: content.iconPath
                    size: 24
                    color: content.iconColor
                }
            }

            Column {
                y: Math.round((parent.height - height) / 2)
                spacing: 2

                Label {
                    width: Math.min(Math.ceil(implicitWidth), 180)
                    text: content.fileName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    wrapMode: Text.Wrap
                    maximumLineCount: content.sizeText.length > 0 ? 1 : 2
                    color: cell.primaryText
                    font.pixelSize: 12
                    font.weight: 500
                }

                Label {
                    visible: content.sizeText.length > 0
                    width: Math.ceil(implicitWidth)
                    text: content.sizeText
                    color: cell.secondaryText
                    font.pixelSize: 11
                }
            }
        }
    }

    Component {
        id: summaryLine

        Label {
            objectName: "quoteSummary"
            width: Math.min(implicitWidth, 234)
            text: content.summary
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: cell.primaryText
            font.pixelSize: 12
        }
    }
}

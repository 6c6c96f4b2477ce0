import QtQuick
import QtQuick.Controls.Basic
import Brevant

// A shared note: its title, up to two lines of its preview and how many media files it holds.
MessageCardFrame {
    id: card

    // The message's content map.
    property var content: ({})

    readonly property string preview: CardMessageTexts.notePreview(content)
    readonly property string mediaText: CardMessageTexts.noteMediaText(content)

    header: "笔记"
    title: CardMessageTexts.noteTitle(content)
    Accessible.description: preview

    body: Column {
        width: parent.width
        spacing: 8

        Label {
            objectName: "noteTitle"
            width: parent.width
            text: card.title
            elide: Text.ElideRight
            maximumLineCount: 1
            color: ThemeExtensions.textPrimary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
        }

        Label {
            objectName: "notePreview"
            width: parent.width
            visible: card.preview !== ""
            text: card.preview
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: 2
            color: ThemeExtensions.textSecondary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
        }

        // The icon centred beside the count, which takes whole pixels.
        Row {
            objectName: "noteMedia"
            visible: card.mediaText !== ""
            spacing: 4

            AppIcon {
                y: Math.round((parent.height - height) / 2)
                size: 16
                color: "#9E9E9E"
                icon: "M7 3 H21 V17 H7 Z M3 7 V21 H17 M7 14 L11 10 L14 13 L16 11 L21 16"
            }

            Label {
                y: Math.round((parent.height - height) / 2)
                width: Math.ceil(implicitWidth)
                text: card.mediaText
                color: ThemeExtensions.textTertiary
                font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
            }
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import Brevant

// The file of a quote: its icon (a ring while the cache is checked or the
// file downloads), name and "size • 已下载/未下载". A tap opens a downloaded
// file or offers the download dialog, and does nothing while checking or
// downloading; the cache is looked at again whenever another view changes it.
AbstractButton {
    id: preview

    // A local path or a URL.
    property string source
    property string fileName
    // Bytes; undefined for none.
    property var fileSize
    property string messageId
    // The card's MessageQuoteCellContent (size text, extension and its look).
    property var cellContent
    property color primaryText
    property color secondaryText
    // function(point), or null.
    property var onLongPressAt: null

    readonly property alias checking: cache.checking
    readonly property alias cached: cache.cached
    readonly property alias downloading: controller.downloading
    readonly property string subtitle: cellContent ? cellContent.fileSubtitle(controller.downloading, cache.checking,
                                                                              cache.cached) : ""

    implicitWidth: Math.min(row.implicitWidth, 234)
    implicitHeight: row.implicitHeight
    focusPolicy: Qt.TabFocus
    Accessible.role: Accessible.Button
    Accessible.name: fileName + (subtitle.length > 0 ? "，" + subtitle : "")
    Accessible.onPressAction: controller.tap()
    onClicked: controller.tap()
    onPressAndHold: {
        if (typeof preview.onLongPressAt === "function")
            preview.onLongPressAt(preview.mapToItem(null, preview.pressX, preview.pressY));
    }

    background: null

    FileCacheWatcher {
        id: cache

        objectName: "quoteFileCacheWatcher"
        source: preview.source
    }

    FileMessageController {
        id: controller

        objectName: "quoteFileController"
        path: preview.source
        fileName: preview.fileName
        fileSize: preview.fileSize
        messageId: preview.messageId
        watcher: cache
    }

    // The icon, then the name over the subtitle, each centred on the row. The
    // texts take the wider one's width rounded up to whole pixels, at most 190
    // (the name elides there), and less only in a narrower preview.
    contentItem: Item {
        id: row

        implicitWidth: 44 + Math.min(Math.ceil(Math.max(fileNameLabel.implicitWidth,
                                                        preview.subtitle.length > 0 ? subtitleLabel.implicitWidth : 0)),
                                     190)
        implicitHeight: Math.max(iconBox.height, texts.height)

        Rectangle {
            id: iconBox

            y: Math.round((parent.height - height) / 2)
            width: 36
            height: 36
            radius: 8
            color: ThemeExtensions.backgroundColor

            FileMessageWidget.FileProgressRing {
                objectName: "quoteFileRing"
                anchors.centerIn: parent
                visible: controller.downloading || cache.checking
                color: preview.cellContent ? preview.cellContent.iconColor : "grey"
                value: controller.downloading ? controller.progress : 0
            }

            AppIcon {
                objectName: "quoteFileIcon"
                anchors.centerIn: parent
                visible: !controller.downloading && !cache.checking
                icon: preview.cellContent ? preview.cellContent.iconPath : ""
                size: 22
                color: preview.cellContent ? preview.cellContent.iconColor : "grey"
            }
        }

        Column {
            id: texts

            x: 44
            y: Math.round((parent.height - height) / 2)
            width: Math.min(parent.width - 44, 190)
            spacing: 2

            Label {
                id: fileNameLabel

                objectName: "quoteFileName"
                width: parent.width
                text: preview.fileName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: preview.primaryText
                font.pixelSize: 12
                font.weight: 500
            }

            Label {
                id: subtitleLabel

                objectName: "quoteFileSubtitle"
                width: parent.width
                visible: preview.subtitle.length > 0
                text: preview.subtitle
                elide: Text.ElideRight
                maximumLineCount: 1
                color: preview.secondaryText
                font.pixelSize: 11
            }
        }
    }
}

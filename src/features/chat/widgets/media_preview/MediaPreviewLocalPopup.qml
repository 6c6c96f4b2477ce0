import QtQuick
import QtQuick.Controls.Basic
import Brevant

// The gallery's own popup layer: a scrim over the whole page (whatever stage
// it is in) with the file action sheet at the bottom or the detail dialog in
// the middle. The gallery may be a layer of the main window without a route,
// so it draws these itself. A tap on the scrim closes the popup.
Item {
    id: layer

    required property MediaPreviewController controller
    // The item the save service reports over.
    required property Item saveContext

    readonly property string shown: controller.localPopup
    // Line icons of the sheet's rows, on the kit's 24-unit grid.
    readonly property string downloadIcon: "M12 4 L12 15 M7 10 L12 15 L17 10 M5 20 L19 20"
    readonly property string infoIcon: "M22 12 A10 10 0 1 1 2 12 A10 10 0 1 1 22 12 M12 11 L12 17 M12 7.5 L12 8"

    objectName: "mediaPreviewLocalPopup"
    anchors.fill: parent
    visible: opacity > 0
    // From 0 on creation too: the page makes this layer when it is first
    // asked for, and it fades in then as every later time.
    opacity: 0
    Component.onCompleted: opacity = Qt.binding(() => shown !== "" ? 1 : 0)

    Behavior on opacity {
        NumberAnimation { duration: 200 }
    }

    Rectangle {
        objectName: "mediaPreviewScrim"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.54)
        Accessible.role: Accessible.Button
        Accessible.name: "关闭弹出层"
        Accessible.onPressAction: layer.controller.hideLocalPopup()

        // Taps on the scrim, and nothing under it, while a popup shows.
        MouseArea {
            anchors.fill: parent
            enabled: layer.shown !== ""
            onClicked: layer.controller.hideLocalPopup()
        }
    }

    component SheetRow: Button {
        id: sheetRow

        property string iconPath

        width: parent.width
        height: 56
        leftPadding: 24
        rightPadding: 24
        flat: true
        // Reached by Tab; the gallery keeps the keys that dismiss.
        focusPolicy: Qt.TabFocus
        Accessible.role: Accessible.Button
        Accessible.name: text
        // Qt's own press action of a button does not click it.
        Accessible.onPressAction: clicked()

        contentItem: Row {
            spacing: 8

            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: sheetRow.iconPath
                size: 24
                color: ThemeExtensions.textPrimary
                Accessible.ignored: true
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: sheetRow.text
                textFormat: Text.PlainText
                color: ThemeExtensions.textPrimary
                font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                Accessible.ignored: true
            }
        }
        background: Rectangle {
            color: sheetRow.down ? Qt.rgba(0, 0, 0, 0.06) : "transparent"
        }
    }

    // The action sheet: full width, its top corners rounded.
    Rectangle {
        id: sheet

        objectName: "mediaPreviewActionSheet"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: layer.shown === "actions"
        height: sheetColumn.implicitHeight
        color: ThemeExtensions.surfaceColor
        radius: 16
        Accessible.role: Accessible.PopupMenu
        Accessible.name: "文件操作"

        // Square corners at the bottom: the sheet stands on the page's edge.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: sheet.radius
            color: sheet.color
        }

        // The sheet takes its own taps.
        MouseArea {
            anchors.fill: parent
        }

        Column {
            id: sheetColumn

            width: parent.width
            topPadding: 16
            bottomPadding: 16

            Rectangle {
                objectName: "mediaPreviewSheetHandle"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 40
                height: 4
                radius: 2
                color: "#E0E0E0"
            }

            Item {
                width: 1
                height: 16
            }

            SheetRow {
                objectName: "mediaPreviewSave"
                iconPath: layer.downloadIcon
                text: "保存"
                onClicked: {
                    layer.controller.hideLocalPopup();
                    layer.controller.handleSave(layer.saveContext);
                }
            }

            SheetRow {
                objectName: "mediaPreviewShowDetail"
                iconPath: layer.infoIcon
                text: "查看详细信息"
                onClicked: {
                    layer.controller.hideLocalPopup();
                    layer.controller.showFileDetail();
                }
            }
        }
    }

    component DetailRow: Row {
        id: detailRow

        property string label
        property string value

        width: parent.width
        topPadding: 4
        bottomPadding: 4
        spacing: 8

        Label {
            text: detailRow.label + ":"
            color: "#9E9E9E"
            font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Label {
            objectName: "mediaPreviewDetailValue"
            width: detailRow.width - x
            text: detailRow.value
            wrapMode: Text.Wrap
            color: ThemeExtensions.textPrimary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
            Accessible.role: Accessible.StaticText
            Accessible.name: detailRow.label + " " + text
        }
    }

    // The dialog takes its own taps.
    MouseArea {
        anchors.fill: detailDialog
        visible: detailDialog.visible
    }

    DialogFrame {
        id: detailDialog

        // The current item's, also after a page change under the dialog.
        readonly property var detail: layer.controller.currentIndex, layer.controller.fileDetail

        objectName: "mediaPreviewDetailDialog"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 32)
        visible: layer.shown === "detail"
        title: detail.title || ""
        bodyWidthHint: 320
        Accessible.role: Accessible.Dialog
        Accessible.name: title

        Flickable {
            width: parent.width
            // The rows scroll where the window is too low for them.
            height: Math.min(contentHeight, Math.max(48, layer.height - 200))
            contentHeight: detailColumn.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: detailColumn

                width: parent.width

                DetailRow {
                    label: "类型"
                    value: detailDialog.detail.type || ""
                }
                DetailRow {
                    label: "大小"
                    value: detailDialog.detail.size || ""
                }
                DetailRow {
                    label: "创建时间"
                    value: detailDialog.detail.created || ""
                }
                DetailRow {
                    label: "修改时间"
                    value: detailDialog.detail.modified || ""
                }
            }
        }

        actions: DialogTextButton {
            objectName: "mediaPreviewDetailClose"
            text: "关闭"
            onClicked: layer.controller.hideLocalPopup()
        }
    }
}

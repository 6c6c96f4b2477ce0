import QtQuick
import QtQuick.Controls.Basic
import Brevant

// The group notice: its text, "取消", and "已读", which has the chat screen's
// controller save the notice as read; the dialog closes with the notice's id
// once that is saved, and stays open when it fails.
DialogFrame {
    id: dialog

    property string text
    property string noticeId
    // The ChatPageController that saves the read mark.
    property QtObject controller
    readonly property bool saving: controller ? controller.isSavingNoticeRead : false

    title: "群公告"
    focus: true
    bodyWidthHint: 480

    Connections {
        target: dialog.controller

        function onNoticeReadSaved(id) {
            if (id === dialog.noticeId)
                dialog.ModalRoute.close(id);
        }
    }

    ScrollView {
        width: parent.width
        height: Math.min(noticeText.implicitHeight, 320)
        clip: true

        Text {
            id: noticeText

            objectName: "noticeText"
            width: dialog.width - 48
            text: dialog.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            lineHeight: 1.5
            color: ThemeExtensions.textPrimary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    actions: [
        DialogTextButton {
            objectName: "noticeCancelButton"
            text: "取消"
            labelColor: ThemeExtensions.textPrimary
            onClicked: dialog.ModalRoute.close(false)
        },
        DialogTextButton {
            objectName: "noticeReadButton"
            text: dialog.saving ? "" : "已读"
            enabled: !dialog.saving
            Accessible.name: "已读"
            onClicked: dialog.controller.markNoticeRead(dialog.noticeId)

            BusyIndicator {
                anchors.centerIn: parent
                width: 20
                height: 20
                running: dialog.saving
                visible: running
            }
        }
    ]
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// Who has read a message: "N 人已读" with the server's total, then the
// readers with the time each read it, a page at a time as the list nears its
// end. A failed page offers "加载失败，点击重试" in place of what is missing.
FocusScope {
    id: dialog

    property string conversationId
    property string messageId

    readonly property alias pager: pager
    readonly property real headerHeight: header.implicitHeight + 1

    focus: true
    implicitWidth: 320
    implicitHeight: Math.min(420, headerHeight + body.implicitHeight)
    Keys.onPressed: event => {
        event.accepted = !event.isAutoRepeat && event.key === Qt.Key_Escape;
        if (event.accepted)
            ModalRoute.close();
    }

    ReadReceiptsPager {
        id: pager

        conversationId: dialog.conversationId
        messageId: dialog.messageId
    }

    component RetryButton: Button {
        objectName: "readReceiptsRetry"
        flat: true
        text: "加载失败，点击重试"
        focusPolicy: Qt.TabFocus
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: pager.loadMore(true)
        onClicked: pager.loadMore(true)
    }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: ThemeExtensions.surfaceColor
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            id: header

            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.topMargin: 14
            Layout.rightMargin: 8
            Layout.bottomMargin: 14

            Label {
                objectName: "readReceiptsTitle"
                Layout.fillWidth: true
                text: pager.total + " 人已读"
                color: ThemeExtensions.textPrimary
                font.pixelSize: 15
                font.weight: 600
            }

            IconButton {
                objectName: "readReceiptsClose"
                padding: 0
                icon.name: "close"
                icon.width: 18
                icon.height: 18
                icon.color: ThemeExtensions.textTertiary
                focusPolicy: Qt.TabFocus
                tooltip: "关闭"
                Accessible.role: Accessible.Button
                Accessible.name: "关闭"
                onClicked: ModalRoute.close()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: ThemeExtensions.dividerColor
        }

        Item {
            id: body

            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: pager.count === 0 ? emptyBody.implicitHeight + 64 : list.contentHeight + 8

            // Nothing loaded yet: the spinner, the retry, or nobody.
            Item {
                id: emptyBody

                anchors.centerIn: parent
                visible: pager.count === 0
                implicitWidth: Math.max(emptyRing.width, emptyRetry.implicitWidth, emptyText.implicitWidth)
                implicitHeight: pager.loading ? 20 : pager.failed ? emptyRetry.implicitHeight : emptyText.implicitHeight

                ProgressRing {
                    id: emptyRing

                    objectName: "readReceiptsLoading"
                    anchors.centerIn: parent
                    width: 20
                    height: 20
                    strokeWidth: 2
                    color: ThemeExtensions.primaryColor
                    visible: pager.loading
                }

                RetryButton {
                    id: emptyRetry

                    anchors.centerIn: parent
                    visible: !pager.loading && pager.failed
                }

                Label {
                    id: emptyText

                    objectName: "readReceiptsEmpty"
                    anchors.centerIn: parent
                    visible: !pager.loading && !pager.failed
                    text: "暂无成员已读"
                    color: ThemeExtensions.textTertiary
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
                }
            }

            ListView {
                id: list

                objectName: "readReceiptsList"
                anchors.fill: parent
                anchors.topMargin: 4
                anchors.bottomMargin: 4
                visible: pager.count > 0
                clip: true
                model: pager
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                onContentYChanged: if (visible && contentHeight > height)
                                       pager.listScrolled(contentY - originY, contentHeight - height)

                delegate: RowLayout {
                    required property string userId
                    required property string displayName
                    required property string avatar
                    required property string readAtText

                    width: ListView.view.width - 32
                    x: 16
                    height: 48
                    spacing: 10
                    Accessible.role: Accessible.ListItem
                    Accessible.name: displayName + (readAtText.length > 0 ? "，" + readAtText : "")

                    AvatarView {
                        Layout.preferredWidth: 32
                        Layout.preferredHeight: 32
                        avatar: parent.avatar
                        name: parent.displayName
                    }

                    Label {
                        objectName: "readerName"
                        Layout.fillWidth: true
                        text: parent.displayName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: ThemeExtensions.textPrimary
                        font.pixelSize: 14
                    }

                    Label {
                        objectName: "readerTime"
                        Layout.leftMargin: 8 - 10
                        visible: text.length > 0
                        text: parent.readAtText
                        color: ThemeExtensions.textTertiary
                        font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
                    }
                }

                footer: Item {
                    width: ListView.view ? ListView.view.width : 0
                    height: pager.failed ? footerRetry.implicitHeight + 24 : pager.loading ? 40
                                                                            : pager.hasMore ? 12 : footerEnd.implicitHeight + 24

                    RetryButton {
                        id: footerRetry

                        anchors.centerIn: parent
                        visible: pager.failed
                    }

                    ProgressRing {
                        objectName: "readReceiptsMoreLoading"
                        anchors.centerIn: parent
                        width: 16
                        height: 16
                        strokeWidth: 2
                        color: ThemeExtensions.primaryColor
                        visible: !pager.failed && pager.loading
                    }

                    Label {
                        id: footerEnd

                        objectName: "readReceiptsEnd"
                        anchors.centerIn: parent
                        visible: !pager.failed && !pager.loading && !pager.hasMore
                        text: "没有更多了"
                        color: ThemeExtensions.textTertiary
                        font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
                    }
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// The messages of a merged chat record ("/chat-record-detail"), read-only,
// drawn by the chat screen's rows in a list that grows from the bottom (the
// record's first entry lowest); "暂无聊天记录" when it holds none.
Rectangle {
    id: page

    // The route's arguments: the record's content map and its title.
    property var content
    property string title: "聊天记录"

    color: ThemeExtensions.backgroundColor

    ChatRecordDetailState {
        id: record

        objectName: "chatRecordState"
        content: page.content
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: page.title
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                objectName: "chatRecordList"
                anchors.fill: parent
                visible: count > 0
                clip: true
                verticalLayoutDirection: ListView.BottomToTop
                boundsBehavior: Flickable.StopAtBounds
                cacheBuffer: Math.max(0, Math.round(height))
                reuseItems: true
                // No highlight to chase the current row (see ChatPageMessageList).
                highlightFollowsCurrentItem: false
                model: record.rows
                Accessible.role: Accessible.List
                Accessible.name: page.title

                // What every row shares (see MessageRowChooser): a group's
                // layout with names, nothing to select, only the read-only menu.
                property var rowContext: ({
                        conversationId: "",
                        isGroupChat: true,
                        showNickname: true,
                        multiSelectMode: false,
                        readOnly: true,
                        galleryMessages: record.messages
                    })

                delegate: MessageRowChooser {}

                ScrollBar.vertical: ScrollBar {}
            }

            EmptyState {
                objectName: "chatRecordEmpty"
                anchors.centerIn: parent
                width: parent.width - 48
                visible: record.count === 0
                icon: "chatBubbleOutline"
                message: "暂无聊天记录"
            }
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// One announcement of the list: a rounded card with the title and its time
// chip, a plain-text excerpt, the attachment summary, the audience and, while
// unread, the "已读" button. A tap anywhere else opens the announcement.
Rectangle {
    id: card

    required property int index
    required property string objectId
    required property string title
    required property string excerpt
    required property string timeText
    required property bool timeIsToday
    required property string attachmentSummary
    required property bool forAll
    required property string targetText
    required property bool isRead
    required property string readText
    required property bool marking

    signal opened
    signal markReadPressed

    objectName: "announcementCard_" + objectId
    implicitHeight: content.implicitHeight + 28
    radius: 12
    color: ThemeExtensions.surfaceColor
    border.width: 1
    border.color: isRead ? ThemeExtensions.dividerColor : Qt.alpha(ThemeExtensions.primaryColor, 0.35)
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: card.opened()

    TapHandler {
        onTapped: card.opened()
    }

    ColumnLayout {
        id: content

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 14
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Rectangle {
                objectName: "unreadDot"
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 6
                visible: !card.isRead
                implicitWidth: 8
                implicitHeight: 8
                radius: 4
                color: ThemeExtensions.primaryColor
            }

            Label {
                objectName: "cardTitle"
                Layout.fillWidth: true
                text: card.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: ThemeExtensions.textPrimary
                font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                font.weight: card.isRead ? Font.Medium : Font.DemiBold
            }

            // The publication time, in the primary colour when it is today.
            Rectangle {
                readonly property color tone: card.timeIsToday ? ThemeExtensions.primaryColor : ThemeExtensions.textSecondary

                objectName: "timeBadge"
                Layout.alignment: Qt.AlignTop
                visible: card.timeText.length > 0
                implicitWidth: timeLabel.implicitWidth + 12
                implicitHeight: timeLabel.implicitHeight + 4
                radius: 4
                color: Qt.alpha(tone, 0.12)

                Label {
                    id: timeLabel

                    objectName: "timeText"
                    anchors.centerIn: parent
                    text: card.timeText
                    textFormat: Text.PlainText
                    color: parent.tone
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeXSmall)
                }
            }
        }

        Label {
            objectName: "cardExcerpt"
            Layout.fillWidth: true
            visible: card.excerpt.length > 0
            text: card.excerpt
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: ThemeExtensions.textSecondary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
        }

        RowLayout {
            Layout.fillWidth: true
            visible: card.attachmentSummary.length > 0
            spacing: 4

            AppIcon {
                icon: "attachFile"
                size: 14
                color: ThemeExtensions.textTertiary
                Accessible.ignored: true
            }

            Label {
                objectName: "attachmentSummary"
                Layout.fillWidth: true
                text: card.attachmentSummary
                textFormat: Text.PlainText
                color: ThemeExtensions.textTertiary
                font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: ThemeExtensions.dividerColor
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 6

            AppIcon {
                icon: card.forAll ? "people" : "business"
                size: 16
                color: ThemeExtensions.primaryColor
                Accessible.ignored: true
            }

            Label {
                objectName: "targetText"
                Layout.fillWidth: true
                text: card.targetText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: ThemeExtensions.primaryColor
                font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
            }

            AbstractButton {
                id: markButton

                objectName: "markReadButton"
                visible: !card.isRead
                enabled: !card.marking
                focusPolicy: Qt.NoFocus
                padding: 4
                Accessible.role: Accessible.Button
                Accessible.name: "已读"
                Accessible.onPressAction: card.markReadPressed()
                onClicked: card.markReadPressed()

                contentItem: Row {
                    spacing: 4

                    Item {
                        width: 16
                        height: 16
                        anchors.verticalCenter: parent.verticalCenter

                        AppIcon {
                            anchors.fill: parent
                            visible: !card.marking
                            icon: "checkCircle"
                            size: 16
                            color: ThemeExtensions.primaryColor
                        }

                        ProgressRing {
                            objectName: "markingIndicator"
                            anchors.centerIn: parent
                            visible: card.marking
                            width: 14
                            height: 14
                            strokeWidth: 1.5
                            color: ThemeExtensions.primaryColor
                        }
                    }

                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "已读"
                        textFormat: Text.PlainText
                        color: markButton.enabled ? ThemeExtensions.primaryColor : ThemeExtensions.textDisabled
                        font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
                    }
                }
            }

            Row {
                visible: card.isRead && card.readText.length > 0
                spacing: 3

                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "doneAll"
                    size: 13
                    color: ThemeExtensions.textTertiary
                    Accessible.ignored: true
                }

                Label {
                    objectName: "readText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.readText
                    textFormat: Text.PlainText
                    color: ThemeExtensions.textTertiary
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeXSmall)
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// The complaint form ("/report"): what is reported, six reasons of which one
// is chosen (a chosen one can only be replaced), an optional description of
// up to 500 characters, and "提交举报". A sent report closes the page; a
// refused one leaves the form as it was.
Rectangle {
    id: page

    // The route's arguments.
    property string targetType: "user"
    property string targetId
    property var conversationId
    property var targetName
    property var messageContent

    // The kit's multi-line field and bottom button carry no accessible name of
    // their own: the item inside `root` named `objectName`, to give them one.
    function innerItem(root, objectName) {
        for (let i = 0; i < root.children.length; ++i) {
            const child = root.children[i];
            if (child.objectName === objectName)
                return child;
            const found = innerItem(child, objectName);
            if (found)
                return found;
        }
        return null;
    }

    color: ThemeExtensions.backgroundColor

    ReportPageState {
        id: report

        objectName: "reportState"
        targetType: page.targetType
        targetId: page.targetId
        conversationId: page.conversationId
        targetName: page.targetName
        messageContent: page.messageContent
        description: descriptionField.text
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "举报"
        }

        Flickable {
            id: scroller

            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: form.implicitHeight + 32
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: form

                x: 16
                y: 16
                width: scroller.width - 32
                spacing: 12

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: targetLine.implicitHeight + 24
                    radius: 8
                    color: ThemeExtensions.surfaceColor

                    Label {
                        id: targetLine

                        objectName: "reportTarget"
                        x: 12
                        y: 12
                        width: parent.width - 24
                        text: report.targetLine
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: ThemeExtensions.textPrimary
                        font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                    }
                }

                Label {
                    Layout.topMargin: 8
                    text: "举报原因"
                    color: ThemeExtensions.textPrimary
                    font.bold: true
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                }

                Flow {
                    Layout.fillWidth: true
                    spacing: 8

                    Repeater {
                        model: report.reasons

                        delegate: AbstractButton {
                            id: chip

                            required property var modelData
                            readonly property bool chosen: report.reason === modelData.key

                            objectName: "reasonChip_" + modelData.key
                            implicitWidth: chipRow.implicitWidth + 24
                            implicitHeight: 34
                            focusPolicy: Qt.TabFocus
                            // Checkable, so that it reads as a choice; the state holds it.
                            checkable: true
                            checked: chosen
                            Accessible.name: modelData.label
                            Accessible.onPressAction: report.selectReason(modelData.key)
                            onToggled: {
                                checked = Qt.binding(() => chip.chosen);
                                report.selectReason(modelData.key);
                            }
                            Keys.onReturnPressed: report.selectReason(modelData.key)
                            Keys.onEnterPressed: report.selectReason(modelData.key)

                            background: Rectangle {
                                radius: height / 2
                                color: chip.chosen ? Qt.rgba(ThemeExtensions.primaryColor.r,
                                                             ThemeExtensions.primaryColor.g,
                                                             ThemeExtensions.primaryColor.b, 0.15)
                                                   : ThemeExtensions.surfaceColor
                                border.width: chip.visualFocus ? 2 : 1
                                border.color: chip.chosen || chip.visualFocus ? ThemeExtensions.primaryColor
                                                                              : ThemeExtensions.dividerColor
                            }

                            contentItem: Item {
                                implicitWidth: chipRow.implicitWidth

                                Row {
                                    id: chipRow

                                    anchors.centerIn: parent
                                    spacing: 4

                                    AppIcon {
                                        objectName: "reasonCheck"
                                        anchors.verticalCenter: parent.verticalCenter
                                        visible: chip.chosen
                                        icon: "M6 12 L10 16 L18 8"
                                        color: ThemeExtensions.primaryColor
                                        size: 16
                                        Accessible.ignored: true
                                    }

                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: chip.modelData.label
                                        textFormat: Text.PlainText
                                        color: chip.chosen ? ThemeExtensions.primaryColor : ThemeExtensions.textPrimary
                                        font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                                        Accessible.ignored: true
                                    }
                                }
                            }
                        }
                    }
                }

                Label {
                    Layout.topMargin: 8
                    text: "补充说明（选填）"
                    color: ThemeExtensions.textPrimary
                    font.bold: true
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                }

                OutlinedTextField {
                    id: descriptionField

                    objectName: "reportDescription"
                    Layout.fillWidth: true
                    filled: true
                    maxLines: 6
                    maxLength: report.descriptionMaxLength
                    hintText: "请补充说明举报内容，帮助我们更快核实处理..."
                    textPixelSize: ThemeExtensions.fontSizeMedium

                    Component.onCompleted: {
                        const area = editor ? editor.contentItem.children[0] : null;
                        if (area)
                            area.Accessible.name = "补充说明";
                    }
                }

                Label {
                    objectName: "reportNote"
                    Layout.fillWidth: true
                    text: "我们将严格保密您的举报信息，仅用于核实和处理违规内容。"
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: ThemeExtensions.textTertiary
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
                }
            }
        }

        BottomActionButton {
            objectName: "reportSubmitBar"
            Layout.fillWidth: true
            text: "提交举报"
            isLoading: report.submitting
            pressedCallback: () => report.submit()

            Component.onCompleted: {
                const button = page.innerItem(this, "bottomActionButton");
                if (button)
                    button.Accessible.name = text;
            }
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// The friend-request form: who is invited, the greeting, the remark name
// and memo the contact is to get, its tags (a chip's tap removes one,
// "添加标签" opens the tag picker) and "发送". Its state lives in
// SendFriendRequestController.
Rectangle {
    id: page

    // The ContactModel of the user invited.
    property var model
    readonly property alias controller: controller

    color: ThemeExtensions.backgroundColor
    Accessible.role: Accessible.Pane
    Accessible.name: "申请添加朋友"

    SendFriendRequestController {
        id: controller

        objectName: "sendFriendRequestController"
        argument: page.model
    }

    // A section's label above its control.
    component SectionLabel: Label {
        Layout.bottomMargin: 8
        textFormat: Text.PlainText
        color: ThemeExtensions.textTertiary
        font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
        font.bold: true
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    // The fields' look: a faint fill, no border, 12 of padding.
    component FieldBackground: Rectangle {
        property bool focused: false

        radius: 4
        color: Qt.rgba(0, 0, 0, 12 / 255)
        border.width: focused ? 1 : 0
        border.color: ThemeExtensions.primaryColor
    }

    component FormField: TextField {
        id: field

        Layout.fillWidth: true
        padding: 12
        color: ThemeExtensions.textPrimary
        selectionColor: ThemeExtensions.primaryColor
        placeholderTextColor: ThemeExtensions.textTertiary
        font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)

        background: FieldBackground {
            focused: field.activeFocus
        }
    }

    // A chip of the tag row: its text and icon in one colour, an outline.
    component Chip: AbstractButton {
        id: chip

        property string label
        property string iconName
        property bool iconFirst: false
        property color textColor
        property color outlineColor
        property var pressedCallback: null

        function press() {
            if (typeof pressedCallback === "function")
                pressedCallback();
        }

        leftPadding: 16
        rightPadding: 16
        topPadding: 8
        bottomPadding: 8
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.onPressAction: press()
        onClicked: press()
        Keys.onReturnPressed: press()
        Keys.onEnterPressed: press()

        background: Rectangle {
            radius: 8
            color: ThemeExtensions.surfaceColor
            border.width: chip.visualFocus ? 2 : 1
            border.color: chip.visualFocus ? ThemeExtensions.primaryColor : chip.outlineColor
        }

        contentItem: Row {
            spacing: 4
            layoutDirection: chip.iconFirst ? Qt.LeftToRight : Qt.RightToLeft

            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: chip.iconName
                size: 16
                color: chip.iconFirst ? chip.textColor : ThemeExtensions.textTertiary
                Accessible.ignored: true
            }

            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: chip.label
                textFormat: Text.PlainText
                color: chip.textColor
                font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
                Accessible.ignored: true
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "申请添加朋友"
        }

        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: body.implicitHeight + 32
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: body

                x: 16
                y: 16
                width: parent.width - 32
                spacing: 0

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12

                    AvatarView {
                        objectName: "friendRequestAvatar"
                        Layout.preferredWidth: 50
                        Layout.preferredHeight: 50
                        avatar: controller.avatar
                        name: controller.nickname
                        Accessible.role: Accessible.Graphic
                        Accessible.name: "头像"
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4

                        Label {
                            objectName: "friendRequestName"
                            Layout.fillWidth: true
                            text: controller.displayName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: ThemeExtensions.textPrimary
                            font.pixelSize: Math.round(ThemeExtensions.fontSizeLarge)
                            font.bold: true
                        }

                        Label {
                            objectName: "friendRequestPhone"
                            Layout.fillWidth: true
                            text: controller.phone
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: ThemeExtensions.textSecondary
                            font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                        }
                    }
                }

                SectionLabel {
                    Layout.topMargin: 24
                    text: "打招呼内容"
                }

                FormField {
                    objectName: "greetingField"
                    text: controller.greeting
                    placeholderText: "我是..."
                    Accessible.name: "打招呼内容"
                    onTextEdited: controller.greeting = text
                }

                SectionLabel {
                    Layout.topMargin: 10
                    text: "备注名"
                }

                FormField {
                    objectName: "remarkNameField"
                    text: controller.remarkName
                    placeholderText: "设置备注名"
                    Accessible.name: "备注名"
                    onTextEdited: controller.remarkName = text
                }

                SectionLabel {
                    Layout.topMargin: 10
                    text: "备忘"
                }

                TextArea {
                    id: memoField

                    objectName: "memoField"
                    Layout.fillWidth: true
                    // Two lines high; a longer memo scrolls inside it.
                    Layout.preferredHeight: Math.ceil(fontMetrics.lineSpacing * 2) + topPadding + bottomPadding
                    padding: 12
                    wrapMode: TextEdit.Wrap
                    text: controller.memo
                    color: ThemeExtensions.textPrimary
                    selectionColor: ThemeExtensions.primaryColor
                    placeholderText: "添加备忘信息..."
                    placeholderTextColor: ThemeExtensions.textTertiary
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                    Accessible.name: "备忘"
                    KeyNavigation.priority: KeyNavigation.BeforeItem
                    KeyNavigation.tab: tagRow.firstChip
                    onTextChanged: {
                        if (text !== controller.memo)
                            controller.memo = text;
                    }

                    FontMetrics {
                        id: fontMetrics

                        font: memoField.font
                    }

                    background: FieldBackground {
                        focused: memoField.activeFocus
                    }
                }

                SectionLabel {
                    Layout.topMargin: 24
                    text: "标签"
                }

                Flow {
                    id: tagRow

                    readonly property Item firstChip: chips.count > 0 ? chips.itemAt(0) : addTagChip

                    objectName: "friendRequestTags"
                    Layout.fillWidth: true
                    spacing: 8

                    Repeater {
                        id: chips

                        model: controller.tags

                        delegate: Chip {
                            required property string modelData
                            required property int index

                            objectName: "friendRequestTag_" + modelData
                            label: modelData
                            iconName: "close"
                            textColor: ThemeExtensions.textPrimary
                            outlineColor: ThemeExtensions.primaryColor
                            Accessible.name: "移除标签 " + modelData
                            pressedCallback: () => controller.removeTag(index)
                        }
                    }

                    Chip {
                        id: addTagChip

                        objectName: "friendRequestAddTag"
                        label: "添加标签"
                        iconName: "add"
                        iconFirst: true
                        textColor: ThemeExtensions.textTertiary
                        outlineColor: ThemeExtensions.dividerColor
                        Accessible.name: "添加标签"
                        pressedCallback: () => controller.addTags()
                    }
                }
            }
        }

        // Always enabled, never loading: every press sends one request.
        BottomActionButton {
            Layout.fillWidth: true
            text: "发送"
            pressedCallback: () => controller.send()
        }
    }
}

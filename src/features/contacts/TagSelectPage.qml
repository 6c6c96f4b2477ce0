import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// Choosing the tags of a contact or of a friend request: a chip per
// catalogue tag (a tap selects or unselects it) and "添加标签", which makes
// a new tag, selects it and keeps it in the catalogue. "管理" opens the tag
// management; "确认" closes the page with the selection, back with none.
// The search box does not filter the chips.
Rectangle {
    id: page

    // The tags selected at the start: a list of strings, or undefined.
    property var initialTags
    readonly property alias controller: controller

    color: ThemeExtensions.backgroundColor
    Accessible.role: Accessible.Pane
    Accessible.name: "选择标签"

    TagSelectController {
        id: controller

        objectName: "tagSelectController"
        initialTags: page.initialTags
    }

    // The "添加标签" chip: the trailing one, and a catalogue tag of that name.
    component AddTagChip: AbstractButton {
        id: addChip

        function add() {
            controller.addNewTag();
        }

        objectName: "addTagChip"
        focusPolicy: Qt.TabFocus
        leftPadding: 12
        rightPadding: 12
        topPadding: 6
        bottomPadding: 6
        Accessible.role: Accessible.Button
        Accessible.name: "添加标签"
        Accessible.onPressAction: add()
        onClicked: add()

        background: Rectangle {
            radius: 8
            color: ThemeExtensions.surfaceColor
            border.width: addChip.visualFocus ? 2 : 1
            border.color: addChip.visualFocus ? ThemeExtensions.primaryColor : ThemeExtensions.dividerColor
        }

        contentItem: Row {
            spacing: 4

            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: "add"
                size: 16
                color: ThemeExtensions.textTertiary
                Accessible.ignored: true
            }

            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: "添加标签"
                textFormat: Text.PlainText
                color: ThemeExtensions.textTertiary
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
            title: "选择标签"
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

                TextField {
                    id: search

                    objectName: "tagSearchField"
                    Layout.fillWidth: true
                    leftPadding: 44
                    rightPadding: 16
                    topPadding: 10
                    bottomPadding: 10
                    color: ThemeExtensions.textPrimary
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                    placeholderText: "搜索标签"
                    placeholderTextColor: ThemeExtensions.textTertiary
                    Accessible.name: "搜索标签"

                    background: Rectangle {
                        radius: 24
                        color: ThemeExtensions.surfaceColor
                        border.width: search.activeFocus ? 2 : 0
                        border.color: ThemeExtensions.primaryColor
                    }

                    AppIcon {
                        x: 14
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "search"
                        size: 20
                        color: ThemeExtensions.textTertiary
                        Accessible.ignored: true
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 16

                    Label {
                        Layout.fillWidth: true
                        text: "我的标签"
                        textFormat: Text.PlainText
                        color: ThemeExtensions.textPrimary
                        font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                        font.bold: true
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }

                    AbstractButton {
                        id: manage

                        objectName: "manageTagsButton"
                        text: "管理"
                        focusPolicy: Qt.TabFocus
                        leftPadding: 8
                        rightPadding: 8
                        topPadding: 6
                        bottomPadding: 6
                        Accessible.role: Accessible.Button
                        Accessible.name: text
                        Accessible.onPressAction: controller.manageTags()
                        onClicked: controller.manageTags()

                        background: Rectangle {
                            radius: 4
                            color: "transparent"
                            border.width: manage.visualFocus ? 2 : 0
                            border.color: ThemeExtensions.primaryColor
                        }

                        contentItem: Text {
                            text: manage.text
                            textFormat: Text.PlainText
                            color: ThemeExtensions.primaryColor
                            font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                        }
                    }
                }

                Flow {
                    objectName: "tagChips"
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    spacing: 10

                    Repeater {
                        model: controller.model

                        delegate: Loader {
                            id: slot

                            required property string name
                            required property bool selected
                            required property bool addsTag

                            sourceComponent: addsTag ? addChipSlot : nameChip

                            Component {
                                id: addChipSlot

                                AddTagChip {}
                            }

                            Component {
                                id: nameChip

                                Rectangle {
                                    id: chip

                                    function toggle() {
                                        controller.toggleTag(slot.name);
                                    }

                                    objectName: "tagChip_" + slot.name
                                    implicitWidth: chipLabel.implicitWidth + 24
                                    implicitHeight: chipLabel.implicitHeight + 12
                                    radius: 8
                                    color: slot.selected ? Qt.rgba(ThemeExtensions.primaryColor.r,
                                                                   ThemeExtensions.primaryColor.g,
                                                                   ThemeExtensions.primaryColor.b, 25 / 255)
                                                         : ThemeExtensions.surfaceColor
                                    border.width: chip.activeFocus ? 2 : 1
                                    border.color: slot.selected || chip.activeFocus ? ThemeExtensions.primaryColor
                                                                                    : ThemeExtensions.dividerColor
                                    activeFocusOnTab: true
                                    Accessible.role: Accessible.CheckBox
                                    Accessible.name: slot.name
                                    Accessible.checkable: true
                                    Accessible.checked: slot.selected
                                    Accessible.onPressAction: toggle()
                                    Accessible.onToggleAction: toggle()
                                    Keys.onReturnPressed: toggle()
                                    Keys.onEnterPressed: toggle()
                                    Keys.onSpacePressed: toggle()

                                    TapHandler {
                                        onTapped: chip.toggle()
                                    }

                                    Label {
                                        id: chipLabel

                                        objectName: "tagChipLabel"
                                        anchors.centerIn: parent
                                        text: slot.name
                                        textFormat: Text.PlainText
                                        color: slot.selected ? ThemeExtensions.primaryColor : ThemeExtensions.textPrimary
                                        font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
                                        Accessible.ignored: true
                                    }
                                }
                            }
                        }
                    }

                    AddTagChip {}
                }
            }
        }

        BottomActionButton {
            objectName: "confirmBar"
            Layout.fillWidth: true
            text: "确认"
            pressedCallback: () => controller.complete()
        }
    }
}

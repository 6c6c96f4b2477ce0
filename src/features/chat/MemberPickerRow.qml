import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// One row of a member picker's list (MemberSelectModel's rows): a letter
// header, or a user to tick with its 44 px avatar, nickname, the remark name
// below when there is one, and a checkbox (at the end, or in front with
// `checkBoxFirst`). A tap, Space or Enter on a user row emits `toggled`.
Loader {
    id: slot

    required property int index
    required property bool isHeader
    required property string letter
    required property string objectId
    required property string nickname
    required property string avatar
    required property string remarkName
    required property bool selected
    required property bool dividerAfter

    property color headerColor: ThemeExtensions.textTertiary
    property bool checkBoxFirst: false

    signal toggled(int row)

    objectName: isHeader ? "memberHeader_" + letter : "memberRow_" + objectId
    sourceComponent: isHeader ? header : user

    Component {
        id: header

        Rectangle {
            implicitHeight: 32
            color: ThemeExtensions.backgroundColor

            Label {
                objectName: "memberHeaderLabel"
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: slot.letter
                textFormat: Text.PlainText
                color: slot.headerColor
                font.bold: true
                font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
            }
        }
    }

    Component {
        id: user

        AbstractButton {
            id: row

            function toggle() {
                slot.toggled(slot.index);
            }

            implicitHeight: 64
            leftPadding: 16
            rightPadding: 16
            focusPolicy: Qt.TabFocus
            // Checkable, so that it reads as a checkbox; the model holds the state.
            checkable: true
            checked: slot.selected
            Accessible.name: slot.remarkName.length > 0 ? slot.nickname + "，" + slot.remarkName : slot.nickname
            Accessible.onPressAction: toggle()
            Accessible.onToggleAction: toggle()
            onToggled: {
                checked = Qt.binding(() => slot.selected);
                toggle();
            }
            Keys.onReturnPressed: toggle()
            Keys.onEnterPressed: toggle()

            background: Rectangle {
                color: row.visualFocus ? Qt.darker(ThemeExtensions.surfaceColor, 1.06) : ThemeExtensions.surfaceColor

                Rectangle {
                    objectName: "memberRowDivider"
                    visible: slot.dividerAfter
                    anchors.bottom: parent.bottom
                    x: slot.checkBoxFirst ? 104 : 72
                    width: parent.width - x
                    height: 1
                    color: ThemeExtensions.dividerColor
                }
            }

            contentItem: RowLayout {
                spacing: 12

                Tick {
                    visible: slot.checkBoxFirst
                    chosen: slot.selected
                    onTapped: row.toggle()
                }

                AvatarView {
                    Layout.preferredWidth: 44
                    Layout.preferredHeight: 44
                    avatar: slot.avatar
                    name: slot.nickname
                    Accessible.ignored: true
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    Label {
                        Layout.fillWidth: true
                        text: slot.nickname
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: ThemeExtensions.textPrimary
                        font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                        Accessible.ignored: true
                    }

                    Label {
                        Layout.fillWidth: true
                        visible: slot.remarkName.length > 0
                        text: slot.remarkName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: ThemeExtensions.textTertiary
                        font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
                        Accessible.ignored: true
                    }
                }

                Tick {
                    visible: !slot.checkBoxFirst
                    chosen: slot.selected
                    onTapped: row.toggle()
                }
            }
        }
    }

    // The row's checkbox: the model holds the state, the box only shows it.
    component Tick: CheckBox {
        id: tick

        property bool chosen

        signal tapped

        objectName: visible ? "memberCheckBox" : ""
        padding: 0
        checked: chosen
        focusPolicy: Qt.NoFocus
        Accessible.ignored: true
        onToggled: {
            checked = Qt.binding(() => tick.chosen);
            tapped();
        }

        indicator: Rectangle {
            x: tick.leftPadding
            y: (tick.height - height) / 2
            implicitWidth: 20
            implicitHeight: 20
            radius: 3
            color: tick.checked ? ThemeExtensions.primaryColor : "transparent"
            border.width: tick.checked ? 0 : 1.5
            border.color: ThemeExtensions.textTertiary

            AppIcon {
                anchors.centerIn: parent
                visible: tick.checked
                icon: "M6 12 L10 16 L18 8"
                color: ThemeExtensions.surfaceColor
                size: 16
            }
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant
import "cloud_file_icon_paths.js" as CloudFileIconPaths

// The share sheet of one drive file, the body of a bottom sheet: the file,
// the link while one is held, the settings of the next link, and the
// buttons (create, or copy and cancel for a file shared before; then to a
// chat and to another application). It closes itself after a cancel and
// before the forward page opens.
ColumnLayout {
    id: sheet

    // A CloudFileModel.
    property var file
    readonly property alias shareState: sheetState

    spacing: 8

    ShareSheetState {
        id: sheetState

        file: sheet.file
        context: sheet
        onCloseRequested: sheet.ModalRoute.close()
    }

    // One row of the settings: its label at the left, its control at the right.
    component SettingRow: RowLayout {
        property alias label: rowLabel.text

        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        spacing: 8

        Label {
            id: rowLabel

            Layout.fillWidth: true
            color: ThemeExtensions.textPrimary
            font.pixelSize: ThemeExtensions.fontSizeMedium
        }
    }

    // A drop-down of {label, value} choices showing `value`.
    component ChoiceBox: ComboBox {
        id: box

        property int value
        signal chosen(int value)

        textRole: "label"
        valueRole: "value"
        // Bound to the model and the value both, so that either arriving later shows.
        currentIndex: {
            const choices = box.model || [];
            for (let i = 0; i < choices.length; ++i) {
                if (choices[i].value === box.value)
                    return i;
            }
            return -1;
        }
        implicitWidth: 120
        Accessible.description: displayText
        onActivated: index => box.chosen(model[index].value)
    }

    // An outlined button with an icon and a label.
    component OutlinedIconButton: Button {
        id: outlined

        property string iconName
        property color labelColor: ThemeExtensions.textPrimary

        Layout.fillWidth: true
        implicitHeight: 44
        Accessible.name: text
        Accessible.onPressAction: if (enabled) clicked()
        background: Rectangle {
            radius: 8
            color: "transparent"
            border.color: outlined.visualFocus ? ThemeExtensions.primaryColor : ThemeExtensions.dividerColor
            opacity: outlined.enabled ? 1 : 0.5
        }
        contentItem: RowLayout {
            spacing: 6
            opacity: outlined.enabled ? 1 : 0.5

            Item {
                Layout.fillWidth: true
            }

            CloudFileIcon {
                name: outlined.iconName
                size: 18
                color: outlined.labelColor
            }

            Label {
                text: outlined.text
                color: outlined.labelColor
                font.pixelSize: ThemeExtensions.fontSizeMedium
            }

            Item {
                Layout.fillWidth: true
            }
        }
    }

    Label {
        Layout.leftMargin: 16
        Layout.topMargin: 8
        text: "分享文件"
        color: ThemeExtensions.textPrimary
        font.pixelSize: ThemeExtensions.fontSizeXL
        font.bold: true
        Accessible.role: Accessible.Heading
    }

    // The file.
    Rectangle {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        implicitHeight: fileRow.implicitHeight + 24
        radius: 8
        color: ThemeExtensions.backgroundColor

        RowLayout {
            id: fileRow

            anchors.fill: parent
            anchors.margins: 12
            spacing: 12

            CloudFileIcon {
                name: sheetState.iconName
                size: 36
                color: ThemeExtensions.primaryColor
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Label {
                    objectName: "shareFileName"
                    Layout.fillWidth: true
                    text: sheetState.fileName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: ThemeExtensions.textPrimary
                    font.pixelSize: ThemeExtensions.fontSizeMedium
                }

                Label {
                    objectName: "shareFileSize"
                    text: sheetState.sizeText
                    color: ThemeExtensions.textTertiary
                    font.pixelSize: ThemeExtensions.fontSizeSmall
                }
            }
        }
    }

    // The link.
    Rectangle {
        objectName: "linkSection"
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 8
        visible: sheetState.hasLink
        implicitHeight: linkColumn.implicitHeight + 24
        radius: 8
        color: Qt.rgba(0.30, 0.69, 0.31, 0.10)
        border.color: Qt.rgba(0.30, 0.69, 0.31, 0.40)

        ColumnLayout {
            id: linkColumn

            anchors.fill: parent
            anchors.margins: 12
            spacing: 8

            RowLayout {
                spacing: 6

                CloudFileIcon {
                    name: "check_circle"
                    size: 18
                    color: "#4CAF50"
                }

                Label {
                    text: "分享链接已生成"
                    color: "#4CAF50"
                    font.pixelSize: ThemeExtensions.fontSizeMedium
                    font.bold: true
                }
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: linkRow.implicitHeight + 16
                radius: 6
                color: ThemeExtensions.backgroundColor

                RowLayout {
                    id: linkRow

                    anchors.fill: parent
                    anchors.margins: 8
                    spacing: 8

                    Label {
                        objectName: "shareLink"
                        Layout.fillWidth: true
                        text: sheetState.link
                        textFormat: Text.PlainText
                        wrapMode: Text.WrapAnywhere
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        color: ThemeExtensions.textPrimary
                        font.pixelSize: ThemeExtensions.fontSizeSmall
                    }

                    IconButton {
                        objectName: "copyLinkButton"
                        tooltip: "复制链接"
                        icon.name: CloudFileIconPaths.drivePaths["content_copy"]
                        icon.color: ThemeExtensions.primaryColor
                        icon.width: 20
                        icon.height: 20
                        onClicked: sheetState.copyLink()
                    }
                }
            }
        }
    }

    Label {
        Layout.leftMargin: 16
        Layout.topMargin: 16
        text: "分享设置"
        color: ThemeExtensions.textPrimary
        font.pixelSize: ThemeExtensions.fontSizeLarge
        font.bold: true
        Accessible.role: Accessible.Heading
    }

    SettingRow {
        label: "下载次数"

        ChoiceBox {
            objectName: "downloadLimitBox"
            model: sheetState.downloadLimitChoices
            value: sheetState.downloadLimit
            Accessible.name: "下载次数"
            onChosen: value => sheetState.downloadLimit = value
        }
    }

    SettingRow {
        label: "有效期"

        ChoiceBox {
            objectName: "validityBox"
            model: sheetState.validityChoices
            value: sheetState.validity
            Accessible.name: "有效期"
            onChosen: value => sheetState.validity = value
        }
    }

    SettingRow {
        label: "密码保护"

        AppSwitch {
            objectName: "passwordSwitch"
            value: sheetState.passwordOn
            Accessible.name: "密码保护"
            changedCallback: on => sheetState.passwordOn = on
        }
    }

    OutlinedTextField {
        id: passwordField

        objectName: "passwordField"
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        visible: sheetState.passwordOn
        label: "设置密码"
        hintText: "输入分享密码"
        obscured: true
        textPixelSize: ThemeExtensions.fontSizeMedium
        labelPixelSize: ThemeExtensions.fontSizeMedium
        text: sheetState.password
        onEdited: text => sheetState.password = text

        Binding {
            target: passwordField.editor
            property: "passwordCharacter"
            value: "•"
            when: passwordField.editor !== null
        }
    }

    // The buttons.
    FilledButton {
        objectName: "copyShareLinkButton"
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 16
        implicitHeight: 44
        visible: sheetState.sharedAtOpen
        text: "复制分享链接"
        fillColor: "#4CAF50"
        pressedCallback: () => sheetState.copyShareLink()
    }

    OutlinedIconButton {
        objectName: "cancelShareButton"
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        visible: sheetState.sharedAtOpen
        enabled: !sheetState.busy
        text: "解除分享"
        iconName: "link_off"
        labelColor: "#F44336"
        onClicked: sheetState.handleCancelShare()
    }

    FilledButton {
        objectName: "createShareLinkButton"
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 16
        implicitHeight: 44
        visible: !sheetState.sharedAtOpen
        text: "生成分享链接"
        isLoading: sheetState.busy
        pressedCallback: () => sheetState.handleCreateShareLink()
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.bottomMargin: 16
        spacing: 12

        OutlinedIconButton {
            objectName: "shareToChatButton"
            text: "分享到会话"
            iconName: "message"
            onClicked: sheetState.handleShareToChat()
        }

        OutlinedIconButton {
            objectName: "systemShareButton"
            text: "系统分享"
            iconName: "share"
            onClicked: sheetState.handleSystemShare()
        }
    }
}

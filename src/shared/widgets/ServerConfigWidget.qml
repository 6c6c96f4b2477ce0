import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// The one editor of the server address: the host (and port) field with its
// reachability line, the LAN scan, the HTTPS switch and, on the server
// configuration page, the save button. It never stores the address: it
// reports a working one through `configChangedCallback`, and the host page
// applies it.
//
//     ServerConfigWidget {
//         showSaveButton: false
//         configChangedCallback: (host, useHttps) => { ... }
//         pingResultCallback: milliseconds => { ... }   // null when the ping failed
//     }
Item {
    id: widget

    property bool showSaveButton: false
    // function(host, useHttps): a newly working address, without its scheme.
    property var configChangedCallback: null
    // function(milliseconds): every ping result; null when the server did not answer.
    property var pingResultCallback: null

    // The state behind the view, for host pages that need more than the calls below.
    readonly property ServerConfigWidgetState serverState: controller
    // -1 before the first ping ends, null after a failed one, else its milliseconds.
    readonly property var pingResult: controller.pingResult

    // One ping now, then the 3 s cycle again.
    function pingServer() {
        controller.pingServer();
    }

    // Stops the 3 s cycle, e.g. before the host page leaves.
    function stopTimer() {
        controller.stopTimer();
    }

    function save() {
        controller.saveServerConfig();
        CustomNavigator.of().pop();
    }

    implicitWidth: 360
    implicitHeight: column.implicitHeight

    ServerConfigWidgetState {
        id: controller

        objectName: "serverConfigState"
        serverListSheet: serverListBody
        onConfigChanged: (host, useHttps) => {
            if (typeof widget.configChangedCallback === "function")
                widget.configChangedCallback(host, useHttps);
        }
        onPingResultReported: milliseconds => {
            if (typeof widget.pingResultCallback === "function")
                widget.pingResultCallback(milliseconds);
        }
        onHostTextChanged: {
            if (hostField.text !== hostText)
                hostField.text = hostText;
        }
    }

    ColumnLayout {
        id: column

        width: parent.width
        spacing: 12

        Item {
            Layout.fillWidth: true
            implicitHeight: hostField.implicitHeight

            AppTextField {
                id: hostField

                objectName: "serverHostField"
                width: parent.width
                label: "服务器地址"
                hintText: "例如：192.168.3.20:9009"
                textPixelSize: ThemeExtensions.fontSizeLarge
                inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                changedCallback: text => controller.editHost(text)
                Component.onCompleted: text = controller.hostText
                accessibleDescription: controller.pingText
            }

            // Inside the field's bottom-right corner.
            Label {
                objectName: "pingStatus"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.rightMargin: 12
                anchors.bottomMargin: 2
                visible: text.length > 0
                text: controller.pingText
                textFormat: Text.PlainText
                color: controller.pingState === ServerConfigWidgetState.Reachable ? "#4CAF50" : "#F44336"
                font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            DialogTextButton {
                id: scanButton

                objectName: "scanButton"
                text: controller.scanButtonText
                enabled: !controller.isScanning
                labelColor: enabled ? ThemeExtensions.primaryColor : ThemeExtensions.textDisabled
                // Unlike a dialog's buttons, Tab reaches it.
                focusPolicy: Qt.TabFocus
                onClicked: controller.scanLocalNetwork()
                Accessible.name: text
            }

            Item {
                Layout.fillWidth: true
            }

            Label {
                text: "使用HTTPS"
                // The switch carries the same name.
                Accessible.ignored: true
                color: ThemeExtensions.textPrimary
                font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
            }

            AppSwitch {
                objectName: "httpsSwitch"
                value: controller.useHttps
                changedCallback: useHttps => controller.setUseHttps(useHttps)
                Accessible.name: "使用HTTPS"
            }
        }

        AppButton {
            objectName: "saveButton"
            visible: widget.showSaveButton
            text: "保存"
            pressedCallback: () => widget.save()
        }
    }

    // The body of the sheet that offers the servers a scan found: one row per
    // address; a tap closes the sheet with it.
    Component {
        id: serverListBody

        Column {
            Repeater {
                model: controller.offeredServers

                delegate: Column {
                    id: entry

                    required property string modelData
                    required property int index

                    width: parent ? parent.width : 0

                    Rectangle {
                        visible: entry.index > 0
                        x: 72
                        width: parent.width - x
                        height: 1
                        color: ThemeExtensions.dividerColor
                    }

                    AbstractButton {
                        id: row

                        objectName: "serverRow"
                        width: parent.width
                        implicitHeight: 64
                        leftPadding: 16
                        rightPadding: 16
                        focusPolicy: Qt.TabFocus
                        onClicked: ModalRoute.close(entry.modelData)
                        Accessible.role: Accessible.Button
                        Accessible.name: entry.modelData
                        Accessible.onPressAction: ModalRoute.close(entry.modelData)

                        background: Rectangle {
                            color: row.down ? Qt.rgba(ThemeExtensions.primaryColor.r, ThemeExtensions.primaryColor.g,
                                                      ThemeExtensions.primaryColor.b, 0.08) : "transparent"
                        }

                        contentItem: RowLayout {
                            spacing: 16

                            Rectangle {
                                Layout.preferredWidth: 40
                                Layout.preferredHeight: 40
                                radius: 20
                                color: Qt.rgba(ThemeExtensions.primaryColor.r, ThemeExtensions.primaryColor.g,
                                               ThemeExtensions.primaryColor.b, 0.1)

                                // A computer: screen, stand and foot.
                                AppIcon {
                                    anchors.centerIn: parent
                                    icon: "M4 5 H20 V15 H4 Z M12 15 V19 M8 19 H16"
                                    color: ThemeExtensions.primaryColor
                                    size: 22
                                }
                            }

                            Label {
                                Layout.fillWidth: true
                                text: entry.modelData
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: ThemeExtensions.textPrimary
                                font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                            }

                            AppIcon {
                                icon: "chevronRight"
                                color: ThemeExtensions.textTertiary
                                size: 20
                            }
                        }
                    }
                }
            }
        }
    }
}

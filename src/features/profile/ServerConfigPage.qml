import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// Changing the server address while the client runs: the address editor
// with its save button. A working address is applied as soon as it answers,
// whether or not "保存" is pressed afterwards.
Rectangle {
    id: page

    color: ThemeExtensions.backgroundColor

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "服务器配置"
        }

        Flickable {
            id: scroller

            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: editor.implicitHeight + 48
            boundsBehavior: Flickable.StopAtBounds

            ServerConfigWidget {
                id: editor

                objectName: "serverConfigWidget"
                x: 16
                y: 24
                width: scroller.width - 32
                showSaveButton: true
                configChangedCallback: (host, useHttps) => ApiService.updateHost(host, useHttps)
                pingResultCallback: milliseconds => {}
            }
        }
    }
}

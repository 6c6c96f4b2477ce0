import QtQuick
import QtQuick.Controls.Basic
import Brevant

// Any other file item of the gallery: a card with the file's name and size.
Item {
    id: view

    property string fileName
    // Bytes; undefined or null for no size line.
    property var fileSize

    signal tap

    readonly property string sizeText: FilePreviewFormat.sizeText(view.fileSize)

    // Passes the tap on to what lies below as well.
    TapHandler {
        onTapped: view.tap()
    }

    Rectangle {
        objectName: "fileCard"
        anchors.centerIn: parent
        width: card.implicitWidth + 48
        height: card.implicitHeight + 48
        radius: 16
        color: Qt.rgba(1, 1, 1, 0.1)
        Accessible.role: Accessible.Button
        Accessible.name: view.sizeText !== "" ? view.fileName + "，" + view.sizeText : view.fileName
        Accessible.onPressAction: view.tap()

        Column {
            id: card

            anchors.centerIn: parent
            spacing: 0

            AppIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                icon: "insertDriveFile"
                color: "#ffffff"
                size: 80
            }

            Item {
                width: 1
                height: 16
            }

            Label {
                objectName: "fileName"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, view.width - 96)
                text: view.fileName
                color: "#ffffff"
                font.pixelSize: 18
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Accessible.name: text
            }

            Item {
                visible: view.sizeText !== ""
                width: 1
                height: 8
            }

            Label {
                objectName: "fileSize"
                visible: view.sizeText !== ""
                anchors.horizontalCenter: parent.horizontalCenter
                text: view.sizeText
                color: Qt.rgba(1, 1, 1, 0.7)
                font.pixelSize: 14
                Accessible.name: text
            }
        }
    }
}

import QtQuick
import QtQuick.Layouts
import Brevant

// Picking a location to send, until the map kit comes: latitude and
// longitude in degrees, an optional name and address. "发送" closes the page
// with the PickedLocation; back closes it with none.
Rectangle {
    id: page

    color: ThemeExtensions.backgroundColor

    LocationPickerForm {
        id: form
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "选择位置"
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 16

            OutlinedTextField {
                objectName: "latitudeField"
                Layout.fillWidth: true
                label: "纬度"
                hintText: "-90 到 90"
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                onEdited: text => form.latitudeText = text
            }

            OutlinedTextField {
                objectName: "longitudeField"
                Layout.fillWidth: true
                label: "经度"
                hintText: "-180 到 180"
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                onEdited: text => form.longitudeText = text
            }

            OutlinedTextField {
                objectName: "nameField"
                Layout.fillWidth: true
                label: "名称（可选）"
                onEdited: text => form.name = text
            }

            OutlinedTextField {
                objectName: "addressField"
                Layout.fillWidth: true
                label: "地址（可选）"
                onEdited: text => form.address = text
            }
        }

        Item {
            Layout.fillHeight: true
        }

        BottomActionButton {
            objectName: "sendLocationButton"
            Layout.fillWidth: true
            text: "发送"
            pressedCallback: form.valid ? () => CustomNavigator.of().pop(form.pickedLocation()) : null
        }
    }
}

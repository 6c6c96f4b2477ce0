import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevant

// Edits one text for the page that pushed "/edit-text": the caller's title,
// hint and limits (the field takes at most "maxLength" characters and shows
// the count; one line takes single-line text, more take several lines).
// "完成" hands the trimmed text to the caller's "onValueSaved" and closes
// the page with true once that saved it; it is disabled while a save runs.
FocusScope {
    id: page

    // The route's arguments: {"title", "initialValue", "hintText", "maxLength", "maxLines", "onValueSaved"}.
    property var arguments
    readonly property var given: page.arguments ? page.arguments : ({})

    function save() {
        controller.save(field.text);
    }

    Rectangle {
        anchors.fill: parent
        color: ThemeExtensions.backgroundColor
    }

    EditTextPageController {
        id: controller

        objectName: "editTextController"
        routeArguments: page.arguments
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: page.given.title !== undefined ? page.given.title : ""
            actions: [
                AppBarAction {
                    type: AppBarAction.Text
                    text: "完成"
                    pressedCallback: controller.saving ? null : page.save
                }
            ]
        }

        OutlinedTextField {
            id: field

            objectName: "editTextField"
            // The page takes the keyboard when it is shown; the field gets it.
            focus: true
            Layout.fillWidth: true
            Layout.margins: 16
            text: page.given.initialValue !== undefined ? page.given.initialValue : ""
            hintText: page.given.hintText !== undefined ? page.given.hintText : ""
            maxLength: page.given.maxLength !== undefined ? page.given.maxLength : 50
            maxLines: page.given.maxLines !== undefined ? Math.max(1, page.given.maxLines) : 1
        }

        Item {
            Layout.fillHeight: true
        }
    }
}

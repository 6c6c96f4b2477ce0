import QtQuick
import QtQuick.Controls.Basic
import Brevant

// The outlined text field the kit's labelled fields and the input dialog
// share: an outline in the divider colour (the primary colour while focused,
// red while it shows an error), an optional label that floats onto the
// outline once the field is focused or filled, a hint, a validator, and the
// character count under it when `maxLength` is set.
//
// One line by default (Enter submits); with `maxLines` above 1 it is that
// many lines high, wraps, and Enter breaks the line. The text is `text`;
// `edited` tells of each change the user makes, not of changes made in code:
// typing, and text an assistive tool puts in.
//
// Assistive technology meets the editor named by the label (the hint when
// there is none) and, while the field complains, the complaint as an alert.
FocusScope {
    id: root

    property string text
    property string label
    property string hintText
    // function(text) returning an error text, or null / undefined when the text is fine.
    property var validator: null
    // The validator's last complaint; empty while there is none.
    property string errorText
    // 0: no limit and no count.
    property int maxLength: 0
    property int maxLines: 1
    property bool obscured: false
    property int inputMethodHints: Qt.ImhNone
    property bool filled: false
    property color fillColor: ThemeExtensions.surfaceColor
    // What shows behind the floating label where it crosses the outline.
    property color labelBackground: filled ? fillColor : ThemeExtensions.surfaceColor
    property real textPixelSize: ThemeExtensions.fontSizeLarge
    property real labelPixelSize: ThemeExtensions.fontSizeLarge
    property real hintPixelSize: textPixelSize
    property color hintColor: ThemeExtensions.textTertiary
    // A view at the end of the field (a button), or none.
    property Component trailing: null
    // What assistive technology says of the field besides its name.
    property string accessibleDescription: errorText

    readonly property Item editor: editorLoader.item
    readonly property bool editorFocused: editor !== null && editor.inputFocused
    readonly property bool multiline: maxLines > 1
    readonly property bool labelFloats: editorFocused || text.length > 0
    readonly property real horizontalPadding: 12
    readonly property real verticalPadding: 12

    signal edited(string text)
    signal submitted(string text)

    // Runs the validator; shows and returns whether the text passes.
    function validate() {
        const complaint = typeof validator === "function" ? validator(text) : null;
        errorText = complaint === null || complaint === undefined ? "" : String(complaint);
        return errorText.length === 0;
    }

    implicitWidth: 280
    implicitHeight: box.height + (footer.visible ? footer.height : 0)

    onTextChanged: {
        if (editor && editor.text !== text) {
            editor.settingText = true;
            editor.text = text;
            editor.settingText = false;
        }
    }

    FontMetrics {
        id: metrics

        font.pixelSize: Math.round(root.textPixelSize)
    }

    Rectangle {
        id: box

        objectName: "fieldBox"
        width: parent.width
        height: Math.max(48, metrics.height * root.maxLines + 2 * root.verticalPadding)
        radius: ThemeExtensions.theme.inputBorderRadius
        color: root.filled ? root.fillColor : "transparent"
        border.width: root.editorFocused || root.errorText.length > 0 ? 2 : 1
        border.color: root.errorText.length > 0 ? ThemeExtensions.theme.colorScheme.error
                                                : root.editorFocused ? ThemeExtensions.theme.inputFocusedBorderColor
                                                                     : ThemeExtensions.dividerColor

        Loader {
            id: editorLoader

            anchors.fill: parent
            anchors.leftMargin: root.horizontalPadding
            anchors.rightMargin: root.horizontalPadding + (trailingLoader.item ? trailingLoader.width + 4 : 0)
            anchors.topMargin: root.multiline ? root.verticalPadding : 0
            anchors.bottomMargin: root.multiline ? root.verticalPadding : 0
            focus: true
            sourceComponent: root.multiline ? areaEditor : lineEditor
        }

        Text {
            objectName: "fieldHint"
            x: root.horizontalPadding
            y: root.multiline ? root.verticalPadding : (box.height - height) / 2
            width: editorLoader.width
            // Under a label the hint waits for the label to float away.
            visible: root.text.length === 0 && (root.label.length === 0 || root.editorFocused)
            text: root.hintText
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: root.hintColor
            font.pixelSize: Math.round(root.hintPixelSize)
        }

        Rectangle {
            objectName: "fieldLabel"
            visible: root.label.length > 0
            x: root.horizontalPadding - (root.labelFloats ? 4 : 0)
            y: root.labelFloats ? -height / 2 : (root.multiline ? root.verticalPadding : (box.height - height) / 2)
            width: labelText.implicitWidth + (root.labelFloats ? 8 : 0)
            height: labelText.implicitHeight
            color: root.labelFloats ? root.labelBackground : "transparent"

            Text {
                id: labelText

                anchors.centerIn: parent
                text: root.label
                textFormat: Text.PlainText
                color: ThemeExtensions.textPrimary
                font.pixelSize: Math.round(root.labelFloats ? root.labelPixelSize * 0.75 : root.labelPixelSize)
            }
        }

        Loader {
            id: trailingLoader

            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: root.trailing
        }
    }

    Item {
        id: footer

        y: box.height
        width: parent.width
        height: Math.max(errorLine.implicitHeight, counter.implicitHeight) + 4
        visible: root.errorText.length > 0 || root.maxLength > 0

        Text {
            id: errorLine

            objectName: "fieldError"
            y: 4
            x: root.horizontalPadding
            width: parent.width - counter.width - 2 * root.horizontalPadding
            visible: root.errorText.length > 0
            text: root.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: ThemeExtensions.theme.colorScheme.error
            font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
            Accessible.ignored: true
        }

        // A text item always reads as plain text: the alert is an item of its own.
        Item {
            objectName: "fieldErrorAlert"
            anchors.fill: errorLine
            visible: errorLine.visible
            Accessible.role: Accessible.AlertMessage
            Accessible.name: root.errorText
        }

        Text {
            id: counter

            objectName: "fieldCounter"
            y: 4
            anchors.right: parent.right
            anchors.rightMargin: root.horizontalPadding
            visible: root.maxLength > 0
            text: root.text.length + "/" + root.maxLength
            color: ThemeExtensions.textTertiary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
        }
    }

    Component {
        id: lineEditor

        // A bare TextInput rather than a TextField, and no Accessible.passwordEdit:
        // Qt 6.4 drops the accessible name of any node marked a password edit,
        // and a TextField that hides its text marks itself so. Hiding the text
        // is enough for Qt to report the password-text role over AT-SPI.
        TextInput {
            property bool settingText: false
            readonly property bool inputFocused: activeFocus

            objectName: "fieldEditor"
            focus: true
            activeFocusOnTab: true
            selectByMouse: true
            clip: true
            verticalAlignment: TextInput.AlignVCenter
            color: ThemeExtensions.textPrimary
            selectionColor: ThemeExtensions.primaryColor
            selectedTextColor: ThemeExtensions.surfaceColor
            font.pixelSize: Math.round(root.textPixelSize)
            echoMode: root.obscured ? TextInput.Password : TextInput.Normal
            maximumLength: root.maxLength > 0 ? root.maxLength : 32767
            inputMethodHints: root.inputMethodHints
            Accessible.name: root.label.length > 0 ? root.label : root.hintText
            Accessible.description: root.accessibleDescription
            Component.onCompleted: {
                settingText = true;
                text = root.text;
                settingText = false;
            }
            // Every change that is not the field's own copy of `text` comes
            // from the user: keys, the input method, or an assistive tool.
            onTextChanged: {
                const fromCode = settingText || root.text === text;
                root.text = text;
                if (!fromCode)
                    root.edited(text);
            }
            onAccepted: root.submitted(text)

            HoverHandler {
                cursorShape: Qt.IBeamCursor
            }
        }
    }

    Component {
        id: areaEditor

        Flickable {
            property alias text: area.text
            property alias settingText: area.settingText
            readonly property bool inputFocused: area.activeFocus

            objectName: "fieldEditor"
            clip: true
            contentWidth: width
            contentHeight: area.implicitHeight
            boundsBehavior: Flickable.StopAtBounds

            TextArea.flickable: TextArea {
                id: area

                property bool settingText: false

                focus: true
                padding: 0
                background: null
                wrapMode: TextEdit.Wrap
                color: ThemeExtensions.textPrimary
                selectionColor: ThemeExtensions.primaryColor
                font.pixelSize: Math.round(root.textPixelSize)
                inputMethodHints: root.inputMethodHints
                Accessible.name: root.label.length > 0 ? root.label : root.hintText
                Accessible.description: root.accessibleDescription
                Component.onCompleted: {
                    settingText = true;
                    text = root.text;
                    settingText = false;
                }
                onTextChanged: {
                    // A TextArea has no length limit of its own: what goes
                    // past it is taken back out where it was put in.
                    if (root.maxLength > 0 && length > root.maxLength) {
                        const excess = length - root.maxLength;
                        const end = cursorPosition;
                        remove(Math.max(0, end - excess), end);
                        return;
                    }
                    const fromCode = settingText || root.text === text;
                    root.text = text;
                    if (!fromCode)
                        root.edited(text);
                }
            }
        }
    }
}

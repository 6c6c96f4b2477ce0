import QtQuick
import Brevant

// The label above a form field: medium weight in the primary text colour,
// a red " *" after it when the field is required, 8 of space below.
Row {
    id: label

    property string text
    property bool isRequired: false

    bottomPadding: 8

    Text {
        objectName: "labelText"
        text: label.text
        textFormat: Text.PlainText
        color: ThemeExtensions.textPrimary
        font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
        font.weight: Font.Medium
    }

    Text {
        objectName: "requiredMark"
        visible: label.isRequired
        text: " *"
        color: ThemeExtensions.theme.colorScheme.error
        font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
        font.weight: Font.Medium
    }
}

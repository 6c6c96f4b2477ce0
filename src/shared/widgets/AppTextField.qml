import QtQuick
import Brevant

// A labelled form field on the surface colour, for sign-in and account
// forms. With `isPassword` the text starts hidden; with `showPasswordToggle`
// as well, an eye button at the end shows or hides it (the field forgets
// the choice when it goes away).
OutlinedTextField {
    id: field

    // function(text), called on every change the user makes.
    property var changedCallback: null
    // function(text), called when Enter submits the field.
    property var fieldSubmittedCallback: null
    property bool isPassword: false
    property bool showPasswordToggle: true
    property bool textHidden: true

    filled: true
    obscured: isPassword && textHidden
    trailing: isPassword && showPasswordToggle ? toggle : null

    onEdited: text => {
        if (typeof changedCallback === "function")
            changedCallback(text);
    }
    onSubmitted: text => {
        if (typeof fieldSubmittedCallback === "function")
            fieldSubmittedCallback(text);
    }

    Component {
        id: toggle

        IconButton {
            objectName: "passwordToggle"
            icon.name: field.textHidden ? "eyeOff" : "eye"
            icon.color: ThemeExtensions.textSecondary
            tooltip: field.textHidden ? "显示密码" : "隐藏密码"
            Accessible.name: tooltip
            onClicked: field.textHidden = !field.textHidden
        }
    }
}

import QtQuick
import Brevant

// A form field of the CRM editors: outlined, label and typed text at the
// large size, the caller's validator, keyboard hints, length limit (with
// the count shown) and number of lines. Never hidden, never focused on its
// own; a caller focuses it with forceActiveFocus().
OutlinedTextField {
}

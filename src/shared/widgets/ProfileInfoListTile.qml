import QtQuick
import Brevant

// A profile row that shows a value without a chevron; a tap calls
// `tapCallback` when there is one.
EditableProfileListTile {
    showsChevron: false
}

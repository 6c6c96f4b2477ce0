import QtQuick
import Brevant

// The kit's icon button with its icon drawn as a shared drive icon
// (CloudFileIcon): cards made and dropped while a list scrolls paint none.
IconButton {
    id: button

    contentItem: CloudFileIcon {
        icon: button.icon.name
        color: button.icon.color
        size: button.icon.width
    }
}

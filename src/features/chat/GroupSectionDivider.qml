import QtQuick
import Brevant

// The line between two rows of a group management card.
Rectangle {
    x: 16
    width: parent ? parent.width - 16 : 0
    height: 1
    color: ThemeExtensions.dividerColor
}

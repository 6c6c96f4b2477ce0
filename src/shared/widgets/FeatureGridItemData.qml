import QtQml

// One tool of a FeatureGrid: its icon (an AppIcon name or path data), its
// label, what a tap does, and the red count on its icon (0 for none).
QtObject {
    property string icon
    property string label
    // function()
    property var tapCallback: null
    property int badgeCount: 0
}

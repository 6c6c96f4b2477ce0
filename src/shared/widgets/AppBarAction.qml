import QtQml

// One button at the end of a CommonAppBar:
//     AppBarAction { type: AppBarAction.Icon; icon: "search"; tooltip: "搜索"; pressedCallback: () => ... }
// An icon action draws `icon` (an AppIcon name or path data) and may carry a
// red badge; a text action shows `text`; a custom action shows
// `customWidget`. Without a `pressedCallback` the button is disabled.
QtObject {
    enum AppBarActionType {
        Icon,
        Text,
        Custom
    }

    property int type: AppBarAction.Icon
    property string icon
    property string text
    property Component customWidget: null
    // function()
    property var pressedCallback: null
    // Overrides the bar's foreground colour for this action; null keeps it.
    property var color: null
    property bool showBadge: false
    property string badgeText
    property string tooltip
}

import QtQuick
import QtQuick.Controls.Basic
import Brevant

// The bell that pages put at the start of their app bar: opens the
// notification centre, or closes the one a bell opened; a red badge at its
// top right counts the unread notifications ("99+" from 100 on).
//     CommonAppBar { leading: Component { NotificationCenterEntry {} } }
IconButton {
    id: bell

    objectName: "notificationCenterEntry"
    padding: 12
    icon.name: "notificationsOutlined"
    // The app bar's own content colour for its layout.
    icon.color: ThemeProvider.isLandscape ? ThemeExtensions.textPrimary : ThemeExtensions.surfaceColor
    tooltip: "通知中心"
    Accessible.name: "通知中心"
    Accessible.description: entry.unreadCount > 0 ? KitRules.badgeText(entry.unreadCount) : ""
    onClicked: entry.openOrClose()

    NotificationCenterEntryController {
        id: entry

        objectName: "notificationCenterEntryController"
    }

    CountBadge {
        objectName: "notificationBadge"
        x: bell.leftPadding + bell.icon.width - 8
        y: bell.topPadding - 6
        count: entry.unreadCount
        fontWeight: Font.DemiBold
    }
}

import QtQuick
import QtQuick.Controls
import Brevant

// The root window: the root navigator, starting on the splash route, and
// the call-overlay layer above every page.
ApplicationWindow {
    id: root

    width: 1100
    height: 720
    minimumWidth: 800
    minimumHeight: 560
    visible: true
    title: "Brevant"
    color: ThemeExtensions.backgroundColor

    AppNavigator {
        anchors.fill: parent
        navigatorKey: CustomNavigator.navigatorKeyMobile
        initialRoute: AppRoutes.splash
    }

    OverlayLayer {
        anchors.fill: parent
        overlayKey: CustomNavigator.callOverlayKey
    }
}

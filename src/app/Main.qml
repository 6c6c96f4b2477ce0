import QtQuick
import QtQuick.Controls.Basic
import Brevant

// The root view. It holds the app-wide providers and shows a busy spinner
// until the theme has read the user's choice; then the application frame:
// the root navigator on the splash route, the media gallery's layer above
// every page, the call layer above that and the watermark above everything.
ApplicationWindow {
    id: root

    // Looked up by the first frame; the theme starts reading the user's choice with it.
    readonly property ThemeProvider theme: app.theme

    width: 1100
    height: 720
    minimumWidth: 800
    minimumHeight: 560
    visible: true
    title: "Brevant"
    color: ThemeExtensions.backgroundColor

    onWidthChanged: app.updateLandscape(width, height)
    onHeightChanged: app.updateLandscape(width, height)
    Component.onCompleted: app.updateLandscape(width, height)

    AppRoot {
        id: app

        window: root
    }

    BusyIndicator {
        objectName: "startupSpinner"
        anchors.centerIn: parent
        visible: !root.theme.isInitialized
        running: visible
        Accessible.name: "加载中"
    }

    Loader {
        objectName: "applicationFrame"
        anchors.fill: parent
        active: root.theme.isInitialized
        sourceComponent: Item {
            // Theme changes blend in once the frame shows.
            Binding {
                target: ThemeExtensions
                property: "transitionDuration"
                value: 200
            }

            AppNavigator {
                anchors.fill: parent
                navigatorKey: CustomNavigator.navigatorKeyMobile
                initialRoute: AppRoutes.splash
            }

            // The media gallery floats above every page and the detail
            // panel, under a call and the watermark.
            OverlayLayer {
                objectName: "mediaPreviewLayer"
                anchors.fill: parent
                overlayKey: MediaPreviewLayer.overlayKey
            }

            // Dialogs that must stay above the call screens join the call layer here.
            OverlayLayer {
                anchors.fill: parent
                overlayKey: CustomNavigator.callOverlayKey

                GlobalCallOverlay {
                    anchors.fill: parent
                    callState: app.callState()
                }
            }

            GlobalWatermark {
                anchors.fill: parent
                auth: app.auth()
            }
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import Brevant

// The first page: the logo, the site's name and a spinner while the
// session's login check runs; then the home page or the sign-in page in
// place of the whole stack.
Rectangle {
    id: page

    color: ThemeExtensions.backgroundColor

    SplashPageController {
        objectName: "splashController"
    }

    Column {
        anchors.centerIn: parent
        spacing: 24

        CachedImage {
            id: logo

            objectName: "splashLogo"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120
            height: 120
            source: AppAssets.url("assets/images/logo-512.png")
            // Decoded for the box it is shown in, not at its 512 pixels.
            sourceSize: Qt.size(Math.ceil(width * Screen.devicePixelRatio), Math.ceil(height * Screen.devicePixelRatio))
            fillMode: Image.PreserveAspectFit
            radius: 24
            Accessible.role: Accessible.Graphic
            Accessible.name: "Brevant"
        }

        Label {
            objectName: "siteName"
            anchors.horizontalCenter: parent.horizontalCenter
            text: ClientConfigService.config.siteName
            textFormat: Text.PlainText
            color: ThemeExtensions.textPrimary
            font.pixelSize: Math.round(ThemeExtensions.fontSizeLarge)
            font.bold: true
        }

        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: true
            Accessible.name: "加载中"
        }
    }
}

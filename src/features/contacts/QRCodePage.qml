import QtQuick
import Brevant

// The signed-in user's own QR card, which other clients scan to add the
// user; only a spinner while nobody is signed in.
Rectangle {
    id: page

    color: ThemeExtensions.backgroundColor

    QRCodePageController {
        id: controller

        objectName: "qrCodePageController"
    }

    ProgressRing {
        objectName: "qrCodePageSpinner"
        anchors.centerIn: parent
        color: ThemeExtensions.primaryColor
        visible: !controller.signedIn
        Accessible.role: Accessible.Animation
        Accessible.name: "加载中"
    }

    Loader {
        anchors.fill: parent
        active: controller.signedIn
        sourceComponent: QRCodeDisplayPage {
            objectName: "qrCodeDisplayPage"
            title: "我的二维码"
            qrData: controller.qrData
            name: controller.nickname
            cardId: controller.userId
            avatar: controller.avatar
            subtitle: "扫码添加好友"
            isShowId: true
        }
    }
}

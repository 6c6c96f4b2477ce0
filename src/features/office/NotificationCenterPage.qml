import QtQuick
import QtQuick.Layouts
import Brevant

Rectangle {
    color: ThemeExtensions.backgroundColor

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: "通知中心"
        }

        EmptyState {
            Layout.fillWidth: true
            Layout.fillHeight: true
            icon: "notificationsOff"
            message: "暂无通知"
        }
    }
}

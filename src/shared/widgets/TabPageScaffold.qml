import QtQuick
import QtQuick.Layouts
import Brevant

// A home tab whose content is not written yet: its title bar over the blank page.
Rectangle {
    id: scaffold

    property string title

    color: ThemeExtensions.backgroundColor

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: scaffold.title
        }

        EmptyView {
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
}

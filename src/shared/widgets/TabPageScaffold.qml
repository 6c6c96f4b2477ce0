import QtQuick
import QtQuick.Layouts
import Brevant

// A home tab whose list is not written yet: its title bar, the rows given as
// children (each Layout.fillWidth), and the blank page under them. In the
// narrow layout the home page sets `bottomPadding` so that nothing hides
// behind its floating tab bar.
Rectangle {
    id: scaffold

    property string title
    property Component titleWidget: null
    property list<AppBarAction> actions
    default property alias rows: rowArea.data
    property real bottomPadding: 0

    color: ThemeExtensions.backgroundColor

    ColumnLayout {
        anchors.fill: parent
        anchors.bottomMargin: scaffold.bottomPadding
        spacing: 0

        CommonAppBar {
            Layout.fillWidth: true
            title: scaffold.title
            titleWidget: scaffold.titleWidget
            actions: scaffold.actions
        }

        ColumnLayout {
            id: rowArea

            Layout.fillWidth: true
            spacing: 0
        }

        EmptyView {
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
}

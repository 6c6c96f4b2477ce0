import QtQuick
import QtQuick.Controls.Basic
import Brevant

// A navigator: its pages on a StackView that NavigatorState drives, and
// above them the entries of its overlay layer (snack bars, bottom sheets).
//
// The root view mounts one with CustomNavigator.navigatorKeyMobile and the
// initial route "/splash"; the home page's detail panel one with its own
// NavigatorKey, the initial route "/empty" and `animated: false`.
OverlayLayer {
    id: navigator

    property alias navigatorKey: state.navigatorKey
    property alias initialRoute: state.initialRoute
    // true: the standard page transition (AppRoutes.generateRoute); false: none.
    property alias animated: state.animated
    readonly property alias navigatorState: state

    StackView {
        id: stack

        anchors.fill: parent
        focus: true
    }

    NavigatorState {
        id: state

        stackView: stack
    }
}

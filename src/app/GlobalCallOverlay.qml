import QtQuick
import QtQuick.Window
import Brevant

// The call layer above every page: the incoming-call dialog, the dark
// barrier, and the call view that the controller picks. Nothing is drawn,
// and nothing is taken from the pages below, while no call is shown; the
// floating window takes only its own box.
Item {
    id: overlay

    // The app-wide call state, set by the root view.
    property CallStateProvider callState

    CallOverlayController {
        id: controller

        objectName: "callOverlayController"
        callState: overlay.callState
        window: overlay.Window.window
    }

    // Black at 54 %, taking every pointer event and wheel turn.
    Rectangle {
        objectName: "callBarrier"
        anchors.fill: parent
        visible: controller.showBarrier
        color: ThemeExtensions.barrierColor

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            preventStealing: true
            onWheel: wheel => wheel.accepted = true
        }
    }

    Loader {
        objectName: "incomingCallLoader"
        anchors.fill: parent
        active: controller.incoming
        focus: active

        sourceComponent: IncomingCallDialog {
            session: controller.session
            onAccept: controller.accept()
            onReject: controller.reject()
        }
    }

    Loader {
        objectName: "callViewLoader"
        anchors.fill: parent
        active: controller.view !== CallOverlayController.None
        // The full-size views take the keyboard; the floating window leaves
        // it with the page the user works in.
        focus: !controller.incoming && (controller.view === CallOverlayController.CallingScreen
                                        || controller.view === CallOverlayController.ConferenceScreen)
        sourceComponent: {
            switch (controller.view) {
            case CallOverlayController.ConferenceScreen:
                return conferenceScreen;
            case CallOverlayController.CallingScreen:
                return callingScreen;
            default:
                return floatingWindow;
            }
        }
    }

    Component {
        id: conferenceScreen

        ConferenceScreen {
            roomInfo: controller.room
            callState: overlay.callState
            onEndCall: controller.endFromScreen()
            onMinimize: controller.minimize()
        }
    }

    Component {
        id: callingScreen

        CallingScreen {
            session: controller.session
            callState: overlay.callState
            onEndCall: controller.endFromScreen()
            onMinimize: controller.minimize()
        }
    }

    // Only its own box takes input: the Loader around it takes none.
    Component {
        id: floatingWindow

        Item {
            FloatingCallWidget {
                session: controller.session
                callState: overlay.callState
                onEndCall: controller.endFromFloating()
                onMaximize: controller.maximize()
            }
        }
    }
}

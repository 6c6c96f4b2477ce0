import QtQuick
import QtQuick.Window
import Brevant

// The call layer above every page: the incoming-call dialog, the dark
// barrier, and the call view that the controller picks. Nothing is drawn,
// and nothing is taken from the pages below, while no call is shown; the
// floating window takes only its own box.
//
// The dialog and the call views are loaded by address when a call first
// shows them: naming their types here would compile every call screen, and
// what they use, with the root view, before the first frame.
Item {
    id: overlay

    // The app-wide call state, set by the root view.
    property CallStateProvider callState

    // What the loaders hold: a change of the session alone reloads nothing.
    property bool incomingShown: false
    property int viewShown: CallOverlayController.None

    function showChanges() {
        if (controller.incoming !== incomingShown) {
            incomingShown = controller.incoming;
            showIncomingCall();
        }
        if (controller.view !== viewShown) {
            viewShown = controller.view;
            showCallView();
        }
    }

    function showIncomingCall() {
        if (!controller.incoming) {
            incomingLoader.source = "";
            return;
        }
        incomingLoader.setSource("qrc:/Brevant/features/webrtc/IncomingCallDialog.qml", {
                "session": Qt.binding(() => controller.session)
            });
    }

    function showCallView() {
        switch (controller.view) {
        case CallOverlayController.None:
            callViewLoader.source = "";
            return;
        case CallOverlayController.ConferenceScreen:
            callViewLoader.setSource("qrc:/Brevant/features/webrtc/ConferenceScreen.qml", {
                    "roomInfo": Qt.binding(() => controller.room),
                    "callState": Qt.binding(() => overlay.callState)
                });
            return;
        case CallOverlayController.CallingScreen:
            callViewLoader.setSource("qrc:/Brevant/features/webrtc/CallingScreen.qml", {
                    "session": Qt.binding(() => controller.session),
                    "callState": Qt.binding(() => overlay.callState)
                });
            return;
        default:
            callViewLoader.setSource("qrc:/Brevant/app/FloatingCallArea.qml", {
                    "session": Qt.binding(() => controller.session),
                    "callState": Qt.binding(() => overlay.callState)
                });
        }
    }

    Component.onCompleted: showChanges()

    CallOverlayController {
        id: controller

        objectName: "callOverlayController"
        callState: overlay.callState
        window: overlay.Window.window
        onChanged: overlay.showChanges()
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
        id: incomingLoader

        objectName: "incomingCallLoader"
        anchors.fill: parent
        focus: controller.incoming
    }

    Connections {
        target: incomingLoader.item
        ignoreUnknownSignals: true

        function onAccept() {
            controller.accept();
        }

        function onReject() {
            controller.reject();
        }
    }

    Loader {
        id: callViewLoader

        objectName: "callViewLoader"
        anchors.fill: parent
        // The full-size views take the keyboard; the floating window leaves
        // it with the page the user works in.
        focus: !controller.incoming && (controller.view === CallOverlayController.CallingScreen
                                        || controller.view === CallOverlayController.ConferenceScreen)
    }

    Connections {
        target: callViewLoader.item
        ignoreUnknownSignals: true

        function onEndCall() {
            // The item always shows the controller's current view.
            if (controller.view === CallOverlayController.CallingScreen
                    || controller.view === CallOverlayController.ConferenceScreen)
                controller.endFromScreen();
            else
                controller.endFromFloating();
        }

        function onMinimize() {
            controller.minimize();
        }

        function onMaximize() {
            controller.maximize();
        }
    }
}

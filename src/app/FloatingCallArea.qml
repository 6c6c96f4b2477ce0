import QtQuick
import Brevant

// The floating call window in the whole area it may be dragged in; only
// its own box takes input.
Item {
    id: area

    property var session
    property CallStateProvider callState

    signal endCall
    signal maximize

    FloatingCallWidget {
        session: area.session
        callState: area.callState
        onEndCall: area.endCall()
        onMaximize: area.maximize()
    }
}

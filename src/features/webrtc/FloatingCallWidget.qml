import QtQuick
import QtQuick.Controls.Basic
import Brevant

// The small window that stands for a call while the user works elsewhere:
// the other party's name and the talk time (or the state before the call
// connects), a hang-up button and one that returns to the full call view.
// It starts at the right edge, centred, and can be dragged anywhere inside
// its parent with a 16-pixel margin.
FocusScope {
    id: widget

    // The current CallSession.
    property var session
    property int tick: 0
    readonly property real margin: 16

    signal endCall
    signal maximize

    width: 200
    height: content.implicitHeight + 24
    x: parent ? parent.width - width - margin : 0
    y: parent ? (parent.height - height) / 2 : 0

    Timer {
        interval: 1000
        repeat: true
        running: widget.visible
        onTriggered: widget.tick++
    }

    DragHandler {
        id: drag

        target: widget
        xAxis.minimum: widget.margin
        xAxis.maximum: widget.parent ? widget.parent.width - widget.width - widget.margin : 0
        yAxis.minimum: widget.margin
        yAxis.maximum: widget.parent ? widget.parent.height - widget.height - widget.margin : 0
    }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: ThemeExtensions.surfaceColor
        border.color: ThemeExtensions.dividerColor
    }

    Row {
        id: content

        x: 12
        y: 12
        width: parent.width - 24
        spacing: 8

        Column {
            width: content.width - buttons.width - content.spacing
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            Label {
                objectName: "peerName"
                width: parent.width
                elide: Text.ElideRight
                text: CallTexts.otherPartyName(widget.session)
                color: ThemeExtensions.textPrimary
                font.pixelSize: Math.round(ThemeExtensions.fontSizeRegular)
                font.bold: true
            }

            Label {
                objectName: "callStatus"
                width: parent.width
                elide: Text.ElideRight
                text: widget.tick >= 0 ? CallTexts.floatingLine(widget.session) : ""
                color: ThemeExtensions.primaryColor
                font.pixelSize: Math.round(ThemeExtensions.fontSizeSmall)
            }
        }

        Row {
            id: buttons

            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            CallActionButton {
                objectName: "maximizeButton"
                text: "全屏"
                showLabel: false
                iconName: "maximize"
                discSize: 36
                fillColor: ThemeExtensions.backgroundColor
                iconColor: ThemeExtensions.textPrimary
                onClicked: widget.maximize()
            }

            CallActionButton {
                objectName: "endCallButton"
                text: "挂断"
                showLabel: false
                iconName: "callEnd"
                discSize: 36
                fillColor: ThemeExtensions.theme.colorScheme.error
                iconColor: "white"
                onClicked: widget.endCall()
            }
        }
    }
}

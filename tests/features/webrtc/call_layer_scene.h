#pragma once

#include <QLatin1StringView>

// A window holding the call layer as the root view has it, inside the layer
// that snack bars and dialogs above the call screens join; the layer is the
// window's "overlay" property, its `callState` unset.
inline constexpr QLatin1StringView kCallLayerScene{R"(
import QtQuick
import QtQuick.Window
import Brevant

Window {
    width: 480
    height: 720
    visible: true
    color: "white"

    property alias overlay: overlay

    OverlayLayer {
        anchors.fill: parent

        GlobalCallOverlay {
            id: overlay
            anchors.fill: parent
        }
    }
}
)"};
